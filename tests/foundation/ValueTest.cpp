/*
 * Tests for ge::Value, a value that holds one of none, byte, integer, float, double, bool, string,
 * vector, string-keyed map or int-keyed map. One table checks every converter on every kind, and
 * the other tests cover a null C string, reset, self-assignment and moves, deep copies, container
 * access on the wrong kind, and the text description. Each test builds its own values, so there is
 * no shared state and no order between tests.
 */
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using ge::Value;

// Each row gives the expected result of every converter for one value. Text parses only its
// leading number, so "12abc" gives 12. Only "0" and lowercase "false" read as false; "FALSE",
// "0.0", "no" and "" all read as true. Floats print with 7 decimals ("1.5000000") and doubles with
// 16 ("0.2500000000000000"). Containers convert to zero, false and "". A float beyond int range
// clamps, so 1e20f gives 2147483647.
TEST(Value, ConversionsTable) {
    struct Case {
        const char* name;
        Value value;
        int asInt;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    const Case cases[] = {
        {"none", Value(), 0, 0.0, false, ""},
        {"byte", Value(static_cast<unsigned char>(65)), 65, 65.0, true, "A"},
        {"integer", Value(-5), -5, -5.0, true, "-5"},
        {"zero", Value(0), 0, 0.0, false, "0"},
        {"float", Value(1.5f), 1, 1.5, true, "1.5000000"},
        {"negative float", Value(-2.7f), -2, static_cast<double>(-2.7f), true, "-2.7000000"},
        {"double", Value(0.25), 0, 0.25, true, "0.2500000000000000"},
        {"true", Value(true), 1, 1.0, true, "true"},
        {"false", Value(false), 0, 0.0, false, "false"},
        {"text number", Value("12abc"), 12, 12.0, true, "12abc"},
        {"text", Value("abc"), 0, 0.0, true, "abc"},
        {"empty text", Value(""), 0, 0.0, true, ""},
        {"text zero", Value("0"), 0, 0.0, false, "0"},
        {"text false", Value("false"), 0, 0.0, false, "false"},
        {"text FALSE", Value("FALSE"), 0, 0.0, true, "FALSE"},
        {"text 0.0", Value("0.0"), 0, 0.0, true, "0.0"},
        {"text no", Value("no"), 0, 0.0, true, "no"},
        {"text decimals", Value(" -3.123456789"), -3, -3.1234567, true, " -3.123456789"},
        {"vector", Value(ge::ValueVector{Value(1)}), 0, 0.0, false, ""},
        {"map", Value(ge::ValueMap{{"k", Value(1)}}), 0, 0.0, false, ""},
        {"int key map", Value(ge::ValueMapIntKey{{3, Value(1)}}), 0, 0.0, false, ""},
        {"huge float", Value(1e20f), 2147483647, 1e20f, true, "100000002004087734272.0000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asInt(), c.asInt) << c.name;
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble) << c.name;
        // asFloat is checked against the double column narrowed to float, so one column serves
        // both converters.
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble)) << c.name;
        EXPECT_EQ(c.value.asBool(), c.asBool) << c.name;
        EXPECT_EQ(c.value.asString(), c.asString) << c.name;
    }
}

// A null C string gives a STRING value with empty text, not a NONE value.
TEST(Value, NullCStringGivesEmptyString) {
    Value v(static_cast<const char*>(nullptr));
    EXPECT_EQ(v.getType(), Value::Type::STRING);
    EXPECT_EQ(v.asString(), "");
}

// Resetting to the same kind keeps the two elements. Resetting to another kind leaves an empty
// container of the new kind, with max load factor 1.0, or 0 for INTEGER. clear makes the value
// null.
TEST(Value, ResetKeepsContentOnlyForTheSameKind) {
    Value v(ge::ValueVector{Value(1), Value(2)});
    v.reset(Value::Type::VECTOR);
    EXPECT_EQ(v.asValueVector().size(), 2u);
    v.reset(Value::Type::MAP);
    EXPECT_EQ(v.getType(), Value::Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    EXPECT_EQ(v.asValueMap().max_load_factor(), 1.0f);
    v.reset(Value::Type::INTEGER);
    EXPECT_EQ(v.asInt(), 0);
    v.clear();
    EXPECT_TRUE(v.isNull());
}

// Assignment and move from an alias of itself both keep "text". Moving into a new value leaves the
// source NONE, and building from an rvalue map empties that map.
TEST(Value, SelfAssignmentAndMoves) {
    Value v("text");
    Value& alias = v;
    v = alias;
    EXPECT_EQ(v.asString(), "text");
    v = std::move(alias);
    EXPECT_EQ(v.asString(), "text");

    Value moved(std::move(v));
    EXPECT_EQ(moved.asString(), "text");
    EXPECT_EQ(v.getType(), Value::Type::NONE);

    ge::ValueMap map{{"a", Value(1)}};
    Value fromMap(std::move(map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(fromMap.asValueMap().at("a").asInt(), 1);
}

// Changes to the copy's nested vector and map leave the original with one key and a two-element
// list.
TEST(Value, CopiesAreDeep) {
    ge::ValueMap map;
    map["list"] = Value(ge::ValueVector{Value(1), Value("two")});
    Value original(map);
    Value copy(original);
    copy.asValueMap()["list"].asValueVector().push_back(Value(3));
    copy.asValueMap()["extra"] = Value(true);
    EXPECT_EQ(original.asValueMap().size(), 1u);
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 2u);

    // Assignment between values of different kinds replaces the content.
    Value target(5);
    target = original;
    EXPECT_EQ(target.getType(), Value::Type::MAP);
    // Clearing the original's list after the assignment leaves the target's list at 2, so
    // assignment copies deeply as well.
    original.asValueMap()["list"].asValueVector().clear();
    EXPECT_EQ(target.asValueMap().at("list").asValueVector().size(), 2u);
    target = Value(2.5);
    EXPECT_EQ(target.asDouble(), 2.5);
}

// Asking a number for a container gives an empty one. A push through the non-const accessor
// changes neither the number, which stays 3, nor ge::ValueVectorNull, nor what later access
// returns.
TEST(Value, ContainerAccessOnAnotherKindIsHarmless) {
    const Value number(3);
    EXPECT_TRUE(number.asValueVector().empty());
    EXPECT_TRUE(number.asValueMap().empty());
    EXPECT_TRUE(number.asIntKeyMap().empty());
    Value mutableNumber(3);
    mutableNumber.asValueVector().push_back(Value(1));
    EXPECT_EQ(mutableNumber.asInt(), 3);
    EXPECT_TRUE(ge::ValueVectorNull.empty());
    EXPECT_TRUE(mutableNumber.asValueVector().empty());
}

// Every description starts and ends with a newline. Maps show "key: value" in braces, vectors show
// "index: value" in brackets, and a nested container starts on its own line one tab deeper. A null
// value gives "\n\n".
TEST(Value, Description) {
    ge::ValueMap map;
    map["v"] = Value(ge::ValueVector{Value(1)});
    EXPECT_EQ(Value(map).getDescription(), "\n{\n\tv: \n\t[\n\t\t0: 1\n\t]\n}\n");
    EXPECT_EQ(Value().getDescription(), "\n\n");
    EXPECT_EQ(Value(ge::ValueMapIntKey{{7, Value("x")}}).getDescription(), "\n{\n\t7: x\n}\n");
    EXPECT_EQ(Value(ge::ValueVector{Value(true), Value(ge::ValueVector{})}).getDescription(),
              "\n[\n\t0: true\n\t1: \n\t[\n\t]\n]\n");
}

}  // namespace
