/*
 * Checks the ObjectFactory singleton: Layout is its only record at startup, each createObject call
 * makes a new object, a second record under the same name leaves the first in place, and unknown
 * names give null.
 */
#include "scenegraph/DirectorFixture.h"
#include "ui/Layout.h"
#include "ui/ObjectFactory.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

using ObjectFactoryTest = test::DirectorFixture;

Ref* makeNode() {
    return Node::create();
}

TEST_F(ObjectFactoryTest, LayoutIsRegisteredAtStartUpAndKeepsItsFirstRecord) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->size(), 1u);
    EXPECT_TRUE(factory->contains("Layout"));
    Ref* made = factory->createObject("Layout");
    ASSERT_NE(dynamic_cast<ui::Layout*>(made), nullptr);
    EXPECT_NE(factory->createObject("Layout"), made);

    // Constructing this record under a taken name changes neither the count nor the creator.
    ObjectFactory::TInfo second("Layout", &makeNode);
    EXPECT_EQ(factory->size(), 1u);
    EXPECT_NE(dynamic_cast<ui::Layout*>(factory->createObject("Layout")), nullptr);
    EXPECT_EQ(factory->createObject("Nothing"), nullptr);
}

}  // namespace
}  // namespace ge
