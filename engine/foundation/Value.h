#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

// The engine's variant: nothing, a byte, an integer, a float, a double, a boolean, a
// string, or a vector or map of further values. Property lists and configuration
// are read into it. Scalars live inline; strings and containers are owned by the
// value alone (copies are deep, moves hand them over).
class Value {
  public:
    enum class Type : int {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        FLOAT = 3,
        DOUBLE = 4,
        BOOLEAN = 5,
        STRING = 6,
        VECTOR = 7,
        MAP = 8,
        INT_KEY_MAP = 9,
    };

    constexpr Value() : field_{}, type_(Type::NONE) {}
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    // A null pointer gives the empty string.
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::NONE; }

    // Frees an owned string or container; the value becomes NONE.
    void clear();
    // Changes the kind. Resetting to the current kind keeps the content; any other
    // kind discards it and starts empty (or zero).
    void reset(Type type);

    unsigned char asByte() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The held container. On a value of another kind the read-only forms give the
    // shared empty container; the mutable forms log the misuse and give an empty
    // scratch container whose content is discarded.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    // "\n" followed by a readable, tab-indented dump of the value.
    std::string getDescription() const;

    static const Value Null;

  private:
    template <typename T, typename FromFloating, typename FromText>
    T asNumber(FromFloating fromFloating, FromText fromText) const;
    std::string describeAtDepth(int depth) const;
    static std::string makeIndent(int depth);

    union Field {
        unsigned char byteVal;
        int intVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    Field field_;
    Type type_;
};

}  // namespace ge
