/*
 * Feeds small component types to a registry and checks what it keeps or refuses. Each type names
 * itself and its fields in a static describe, which the registry reads through a TypeBuilder. A
 * base has to be added before the type that derives from it, and a name may be used once.
 */
#include "test_support.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct Base : Component {
    int value = 0;
    static void describe(TypeBuilder<Base>& t) { t.name("Base").field("value", &Base::value); }
};
struct Derived : Base {
    static void describe(TypeBuilder<Derived>& t) { t.name("Derived").base<Base>(); }
};
// A different C++ type that claims the name of Base, so the clash comes from the name alone and
// not from adding one type twice.
struct SameName : Component {
    static void describe(TypeBuilder<SameName>& t) { t.name("Base"); }
};

TEST(Registry, ABaseBeforeItsDerivedTypeIsInherited) {
    Registry r;
    r.add<Base>();
    r.add<Derived>();
    ASSERT_NE(r.find("Derived"), nullptr);
    EXPECT_EQ(r.find("Derived")->base, r.find("Base"));
    EXPECT_NE(r.find("Derived")->findField("value"), nullptr);
}

// Mistakes of registration are errors when the program registers its types, not silent gaps
// (a base registered too late used to leave the derived type without the base's fields).
TEST(Registry, RegistrationMistakesAreErrorsAndRegisterNothing) {
    struct Case {
        const char* name;
        void (*add)(Registry&);
        const char* message;
    };
    const Case cases[] = {
        {"a base after its derived type", [](Registry& r) { r.add<Derived>(); }, "'Derived' names a base"},
        {"a name given twice",
         [](Registry& r) {
             r.add<Base>();
             r.add<SameName>();
         },
         "two component types are named 'Base'"},
        {"a type registered twice",
         [](Registry& r) {
             r.add<Base>();
             r.add<Base>();
         },
         "'Base' is registered twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry r;
        try {
            c.add(r);
            ADD_FAILURE() << "no error";
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The first case fails on its only add and leaves 0 types; the other two fail on their
        // second add and keep the 1 that went in before.
        EXPECT_LE(r.types().size(), 1u) << "the failed type is not registered";
    }
}

} // namespace
