/*
 * Sets the environment defaults before QApplication exists, so Qt sees them.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "test_environment.h"

int main(int argc, char** argv) {
    setTestEnvironmentDefaults();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
