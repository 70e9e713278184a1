/*
 * Table test of how a database file name splits into package ident, model code and version.
 */
#include "app/package_ident.h"

#include <gtest/gtest.h>

namespace {

TEST(PackageIdent, ComesFromTheDatabaseFileName) {
    struct Case {
        const char* name;
        const char* ident;
        const char* modelCode;
        const char* version;
    };
    // The ident is the text after the first underscore, and it splits at its own first underscore
    // into model and version. With no second underscore the model is empty and the ident is the
    // version. A name with no underscore gives all three empty.
    const Case cases[] = {
        {"database_A1_V2", "A1_V2", "A1", "V2"},
        {"BPLGUInfo_A1_V2", "A1_V2", "A1", "V2"},
        {"database_A1_V2_B03", "A1_V2_B03", "A1", "V2_B03"},
        {"database_V2", "V2", "", "V2"},
        {"database__V2", "_V2", "", "V2"},
        {"database", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shell::PackageIdent package = shell::packageIdentOf(QString::fromUtf8(c.name));
        EXPECT_EQ(package.ident, QString::fromUtf8(c.ident));
        EXPECT_EQ(package.modelCode, QString::fromUtf8(c.modelCode));
        EXPECT_EQ(package.version, QString::fromUtf8(c.version));
    }
}

}  // namespace
