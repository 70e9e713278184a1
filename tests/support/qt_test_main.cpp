#include <gtest/gtest.h>

#include <QApplication>

namespace {

void setDefault(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

int main(int argc, char** argv) {
    // Tests run without a display and with the product's fixed waits scaled
    // down, however the runner starts them; programs they start inherit both.
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("KESTRUP_TIME_SCALE", "0.01");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
