// Definition problems in check's words: the keyword suggested for a near
// miss, and none where two are as near or none is near.
#include "deflang/definition_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DefinitionMessages, SuggestsTheKeywordANearMissMeant) {
    struct Row {
        const char* word;
        const char* meant; // nullptr: nothing suggested
    };
    const Row rows[] = {
        {"ELIPSE", "ELLIPSE"},   // a letter left out
        {"ELLLIPSE", "ELLIPSE"}, // one added
        {"ELLIPSR", "ELLIPSE"},  // one changed
        {"ELLIPES", "ELLIPSE"},  // two swapped
        {"SHPERE", "SPHERE"},    // two swapped, short
        {"LINES", "LINE"},       // a plural
        {"DOTS", "DOT"},         // a plural of a short one
        {"COLISIONHIGH", "COLLISIONHIGH"},
        {"GRIDSFERE", "GRIDSPHERE"}, // two slips in a long word
        {"SFERE", nullptr},          // two in a short one
        {"TOTALMAS", "TOTALMASS"},
        {"DOTTEDELIPSE", "DOTTEDELLIPSE"},
        {"CUBE", nullptr}, // not near any
        {"CIRCLE", nullptr},
        {"ELLIPSE", nullptr}, // the keyword itself
        {"", nullptr},
        {"BX", "BOX"},
        {"DOX", nullptr},  // as near DOT as BOX
        {"DONT", nullptr}, // as near DOT as DONUT
        {"DOUNT", "DONUT"},
        {"SPIRLA", "SPIRAL"},
        {"LNE", "LINE"},
        {"DOTE", "DOT"}, // one slip from DOT, two from DOCK
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        const char* got = nearest_keyword(row.word);
        if (row.meant == nullptr) {
            EXPECT_EQ(got, nullptr) << got;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, row.meant);
            EXPECT_EQ(keyword_suggestion(row.word),
                      std::string(" (did you mean ") + row.meant + "?)");
        }
    }
}

} // namespace
