/*
 * Turns the configure-time path constants from the build tree's generated file into QStrings,
 * reading each one as UTF-8 on every call.
 */
#include "build_tree.h"

// Defined in the build tree's generated build_tree_paths.cpp.
extern const char kBuiltProgramsFolder[];
extern const char kNextToolProgram[];
extern const char kSourceFolder[];
extern const char kBuildFolder[];

namespace build_tree {

QString programsFolder() { return QString::fromUtf8(kBuiltProgramsFolder); }

QString nextTool() { return QString::fromUtf8(kNextToolProgram); }

QString sourceFolder() { return QString::fromUtf8(kSourceFolder); }

QString buildFolder() { return QString::fromUtf8(kBuildFolder); }

}  // namespace build_tree
