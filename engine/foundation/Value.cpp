/*
 * Implements the Value variant: constructors set the tag and union, copy and move assignment carry
 * the payload across, and clear and reset free or allocate the heap-owned string or container.
 * Copy construction starts from NONE and goes through copy assignment, which first calls reset so
 * the target already owns an empty object of the right kind before the content is assigned into
 * it. Every numeric getter runs through the asNumber template with its own rules for floating and
 * text sources, asString formats in the classic locale, and describeAtDepth builds the recursive
 * text dump.
 */
#include "foundation/Value.h"

#include "foundation/EngineUtils.h"
#include "foundation/Log.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ge {

namespace {

// Maps are kept at load factor 1 from the start; a copy keeps the source's.
template <typename Map>
Map makeEmpty() {
    Map map;
    map.max_load_factor(1.0f);
    return map;
}

template <typename Map>
void assignKeepingLoadFactor(Map& to, const Map& from) {
    // The load factor is set before the elements are copied, so the target ends with the source's
    // setting.
    to.max_load_factor(from.max_load_factor());
    to = from;
}

template <typename Map>
Map* copyKeepingLoadFactor(const Map& from) {
    // The caller owns the returned map; Value stores it in the union and clear deletes it.
    auto* map = new Map();
    assignKeepingLoadFactor(*map, from);
    return map;
}

// Float to int, truncating toward zero. Values outside the int range, which the
// language leaves undefined, are clamped; NaN gives 0.
int truncateToInt(double v) {
    // Example: 3.9 gives 3, -3.9 gives -3, 1e10 gives INT_MAX, NaN gives 0.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// The leading decimal integer of a text, as atoi reads it, clamped to the int range.
int leadingInteger(const std::string& text) {
    errno = 0;
    // strtol stops at the first character that cannot continue the number, so "42abc" gives 42,
    // "12.7" gives 12 and "abc" gives 0; "99999999999" is clamped to INT_MAX where long is wider
    // than int.
    long v = strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::ostringstream makeStream() {
    std::ostringstream stream;
    // The classic locale keeps the decimal point a '.' with no digit grouping, whatever the global
    // locale is.
    stream.imbue(std::locale::classic());
    return stream;
}

}  // namespace

// Shared empty containers that the const accessors hand out when the value holds another kind.
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull = makeEmpty<ValueMap>();
const ValueMapIntKey ValueMapIntKeyNull = makeEmpty<ValueMapIntKey>();
const Value Value::Null;

// Each constructor delegates to the default one, so the union is zeroed and the kind is NONE
// before the payload is set.
Value::Value(unsigned char v) : Value() {
    type_ = Type::BYTE;
    field_.byteVal = v;
}

Value::Value(int v) : Value() {
    type_ = Type::INTEGER;
    field_.intVal = v;
}

Value::Value(float v) : Value() {
    type_ = Type::FLOAT;
    field_.floatVal = v;
}

Value::Value(double v) : Value() {
    type_ = Type::DOUBLE;
    field_.doubleVal = v;
}

Value::Value(bool v) : Value() {
    type_ = Type::BOOLEAN;
    field_.boolVal = v;
}

Value::Value(const char* v) : Value() {
    // The string is allocated before the kind is set: if the allocation throws, the value is still
    // NONE and its destructor frees nothing.
    field_.strVal = new std::string(v ? v : "");
    type_ = Type::STRING;
}

Value::Value(const std::string& v) : Value() {
    field_.strVal = new std::string(v);
    type_ = Type::STRING;
}

Value::Value(const ValueVector& v) : Value() {
    field_.vectorVal = new ValueVector(v);
    type_ = Type::VECTOR;
}

Value::Value(ValueVector&& v) : Value() {
    field_.vectorVal = new ValueVector(std::move(v));
    type_ = Type::VECTOR;
}

Value::Value(const ValueMap& v) : Value() {
    // A copied map keeps the source's load factor; the moving forms hand the map over as it is.
    field_.mapVal = copyKeepingLoadFactor(v);
    type_ = Type::MAP;
}

Value::Value(ValueMap&& v) : Value() {
    field_.mapVal = new ValueMap(std::move(v));
    type_ = Type::MAP;
}

Value::Value(const ValueMapIntKey& v) : Value() {
    field_.intKeyMapVal = copyKeepingLoadFactor(v);
    type_ = Type::INT_KEY_MAP;
}

Value::Value(ValueMapIntKey&& v) : Value() {
    field_.intKeyMapVal = new ValueMapIntKey(std::move(v));
    type_ = Type::INT_KEY_MAP;
}

Value::Value(const Value& other) : Value() {
    *this = other;
}

Value::Value(Value&& other) noexcept : Value() {
    *this = std::move(other);
}

Value::~Value() {
    clear();
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    // When the kinds already match, the existing string or container is reused and overwritten;
    // otherwise the old payload is freed and an empty one allocated, so each dereference below has
    // a target.
    reset(other.type_);
    switch (other.type_) {
        case Type::BYTE:
            field_.byteVal = other.field_.byteVal;
            break;
        case Type::INTEGER:
            field_.intVal = other.field_.intVal;
            break;
        case Type::FLOAT:
            field_.floatVal = other.field_.floatVal;
            break;
        case Type::DOUBLE:
            field_.doubleVal = other.field_.doubleVal;
            break;
        case Type::BOOLEAN:
            field_.boolVal = other.field_.boolVal;
            break;
        case Type::STRING:
            *field_.strVal = *other.field_.strVal;
            break;
        case Type::VECTOR:
            *field_.vectorVal = *other.field_.vectorVal;
            break;
        case Type::MAP:
            assignKeepingLoadFactor(*field_.mapVal, *other.field_.mapVal);
            break;
        case Type::INT_KEY_MAP:
            assignKeepingLoadFactor(*field_.intKeyMapVal, *other.field_.intKeyMapVal);
            break;
        case Type::NONE:
            break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // This value's own payload is freed first; the pointer is then taken over from other.
    clear();
    field_ = other.field_;
    type_ = other.type_;
    // other is left in the same empty NONE state clear() produces, so its destructor frees nothing
    // and the moved payload has one owner.
    other.field_ = Field{};
    other.field_.doubleVal = 0.0;
    other.type_ = Type::NONE;
    return *this;
}

void Value::clear() {
    // Only the four heap-backed kinds own memory; scalar kinds need nothing freed.
    switch (type_) {
        case Type::STRING:
            delete field_.strVal;
            break;
        case Type::VECTOR:
            delete field_.vectorVal;
            break;
        case Type::MAP:
            delete field_.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete field_.intKeyMapVal;
            break;
        default:
            break;
    }
    field_ = Field{};
    field_.doubleVal = 0.0;
    type_ = Type::NONE;
}

void Value::reset(Type type) {
    // Example: reset(STRING) on a value holding "abc" keeps "abc"; reset(VECTOR) frees the string
    // and leaves an empty vector.
    if (type == type_) return;
    clear();
    switch (type) {
        case Type::STRING:
            field_.strVal = new std::string();
            break;
        case Type::VECTOR:
            field_.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            field_.mapVal = new ValueMap(makeEmpty<ValueMap>());
            break;
        case Type::INT_KEY_MAP:
            field_.intKeyMapVal = new ValueMapIntKey(makeEmpty<ValueMapIntKey>());
            break;
        default:
            break;
    }
    type_ = type;
}

unsigned char Value::asByte() const {
    switch (type_) {
        case Type::BYTE:
            return field_.byteVal;
        case Type::BOOLEAN:
            return field_.boolVal ? 1 : 0;
        default:
            // Kinds other than byte and boolean go through asInt and keep its low 8 bits: 300, or
            // the text "300", gives 44, and -1 gives 255.
            return static_cast<unsigned char>(asInt());
    }
}

// One number conversion for every kind: whole kinds are cast, the floating kinds
// and texts go through the target's own rules, anything else is 0.
template <typename T, typename FromFloating, typename FromText>
T Value::asNumber(FromFloating fromFloating, FromText fromText) const {
    switch (type_) {
        case Type::BYTE:
            return static_cast<T>(field_.byteVal);
        case Type::INTEGER:
            return static_cast<T>(field_.intVal);
        case Type::FLOAT:
            return fromFloating(field_.floatVal);
        case Type::DOUBLE:
            return fromFloating(field_.doubleVal);
        case Type::BOOLEAN:
            return static_cast<T>(field_.boolVal ? 1 : 0);
        case Type::STRING:
            return fromText(*field_.strVal);
        default:
            // NONE and the container kinds give 0.
            return static_cast<T>(0);
    }
}

int Value::asInt() const {
    // Example: the double 12.7 truncates to 12, the text "12.7" also gives 12, and 1e12 clamps to
    // INT_MAX.
    return asNumber<int>([](double v) { return truncateToInt(v); }, leadingInteger);
}

float Value::asFloat() const {
    return asNumber<float>([](double v) { return static_cast<float>(v); },
                           [](const std::string& text) { return static_cast<float>(stringToDouble(text.c_str())); });
}

double Value::asDouble() const {
    return asNumber<double>([](double v) { return v; },
                            [](const std::string& text) { return stringToDouble(text.c_str()); });
}

bool Value::asBool() const {
    switch (type_) {
        case Type::BYTE:
            return field_.byteVal != 0;
        case Type::INTEGER:
            return field_.intVal != 0;
        case Type::FLOAT:
            return field_.floatVal != 0.0f;
        case Type::DOUBLE:
            return field_.doubleVal != 0.0;
        case Type::BOOLEAN:
            return field_.boolVal;
        case Type::STRING:
            // Only the exact texts "0" and "false" are false; "", "FALSE" and "no" are all true.
            return !(*field_.strVal == "0" || *field_.strVal == "false");
        default:
            return false;
    }
}

std::string Value::asString() const {
    // Strings are returned directly without building a stream.
    if (type_ == Type::STRING) return *field_.strVal;
    std::ostringstream stream = makeStream();
    switch (type_) {
        case Type::BYTE:
            // A byte is written as a character, not a number: 65 gives "A".
            stream << static_cast<char>(field_.byteVal);
            break;
        case Type::INTEGER:
            stream << field_.intVal;
            break;
        case Type::FLOAT:
            // Fixed notation with a set digit count: 1.5f gives "1.5000000", and 0.1 as a double
            // gives "0.1000000000000000".
            stream << std::fixed << std::setprecision(7) << field_.floatVal;
            break;
        case Type::DOUBLE:
            stream << std::fixed << std::setprecision(16) << field_.doubleVal;
            break;
        case Type::BOOLEAN:
            stream << (field_.boolVal ? "true" : "false");
            break;
        // NONE and the container kinds give an empty string.
        default:
            break;
    }
    return stream.str();
}

namespace {

template <typename Container>
Container& scratch(const char* operation) {
    log("Value: %s: the value holds another kind; its content is discarded", operation);
    static Container empty;
    empty.clear();
    return empty;
}

}  // namespace

ValueVector& Value::asValueVector() {
    if (type_ == Type::VECTOR) return *field_.vectorVal;
    return scratch<ValueVector>("asValueVector");
}

const ValueVector& Value::asValueVector() const {
    // The read-only forms do not log; a mismatch just gives the shared empty container.
    return type_ == Type::VECTOR ? *field_.vectorVal : ValueVectorNull;
}

ValueMap& Value::asValueMap() {
    if (type_ == Type::MAP) return *field_.mapVal;
    return scratch<ValueMap>("asValueMap");
}

const ValueMap& Value::asValueMap() const {
    return type_ == Type::MAP ? *field_.mapVal : ValueMapNull;
}

ValueMapIntKey& Value::asIntKeyMap() {
    if (type_ == Type::INT_KEY_MAP) return *field_.intKeyMapVal;
    return scratch<ValueMapIntKey>("asIntKeyMap");
}

const ValueMapIntKey& Value::asIntKeyMap() const {
    return type_ == Type::INT_KEY_MAP ? *field_.intKeyMapVal : ValueMapIntKeyNull;
}

std::string Value::makeIndent(int depth) {
    // A negative depth gives no indentation.
    return std::string(static_cast<size_t>(depth > 0 ? depth : 0), '\t');
}

std::string Value::describeAtDepth(int depth) const {
    std::string text;
    auto open = [&](const char* bracket) {
        // A nested container follows its "key: " label, so it starts on a fresh line; at the top
        // level no break is needed.
        if (depth > 0) text += "\n";
        text += makeIndent(depth) + bracket + "\n";
    };
    switch (type_) {
        case Type::VECTOR: {
            open("[");
            int i = 0;
            // Vector elements are labelled by index; maps list their entries in the unordered
            // map's iteration order, not insertion order.
            for (const Value& element : *field_.vectorVal) {
                text += makeIndent(depth + 1) + std::to_string(i++) + ": " + element.describeAtDepth(depth + 1);
            }
            text += makeIndent(depth) + "]\n";
            break;
        }
        case Type::MAP:
            open("{");
            for (const auto& entry : *field_.mapVal) {
                text += makeIndent(depth + 1) + entry.first + ": " + entry.second.describeAtDepth(depth + 1);
            }
            text += makeIndent(depth) + "}\n";
            break;
        case Type::INT_KEY_MAP:
            open("{");
            for (const auto& entry : *field_.intKeyMapVal) {
                text += makeIndent(depth + 1) + std::to_string(entry.first) + ": " +
                        entry.second.describeAtDepth(depth + 1);
            }
            text += makeIndent(depth) + "}\n";
            break;
        default:
            // Scalars print through asString and end the line. Example: a map {"a": 1} at depth 0
            // gives "{\n\ta: 1\n}\n".
            text = asString() + "\n";
            break;
    }
    return text;
}

std::string Value::getDescription() const {
    return "\n" + describeAtDepth(0);
}

}  // namespace ge
