/*
 * Checks how a server address text is parsed, and how each server role's address is read from
 * Kestrup.ini in the folder named by KESTRUP_HOME.
 */
#include "net/server_settings.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using net::ServerAddress;

TEST(ParseServerAddress, HostWithOptionalPort) {
    const ServerAddress fallback = net::defaultServerAddress();
    EXPECT_EQ(fallback, (ServerAddress{"127.0.0.1", 8790}));
    // Without a port, the address takes port 80, and spaces around the text are ignored. An empty
    // host, or a port that is missing, non-numeric, zero or above 65535, falls back to the
    // default.
    const struct {
        const char* text;
        ServerAddress address;
    } cases[] = {
        {"update.example.com", {"update.example.com", 80}},
        {"10.0.0.5:8080", {"10.0.0.5", 8080}},
        {" 10.0.0.5:81 ", {"10.0.0.5", 81}},
        {"", fallback},
        {"host:", fallback},
        {"host:http", fallback},
        {"host:0", fallback},
        {"host:65536", fallback},
        {":8080", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(net::parseServerAddress(c.text), c.address);
    }
}

TEST(ServerAddress, ReadFromKestrupIniInTheProgramFolder) {
    TempFolder home;
    // The keys differ in case (list, LOG), and the absent upgrade key gives the default address.
    home.write("Kestrup.ini", "[server]\r\nlist=10.1.2.3:9000\r\nLOG=logs.example\r\n");
    qputenv("KESTRUP_HOME", home.path().toUtf8());
    EXPECT_EQ(net::serverAddress(net::ServerRole::List), (ServerAddress{"10.1.2.3", 9000}));
    EXPECT_EQ(net::serverAddress(net::ServerRole::Upgrade), net::defaultServerAddress());
    EXPECT_EQ(net::serverAddress(net::ServerRole::Log), (ServerAddress{"logs.example", 80}));
    // Removed so later tests in the same process see no program folder override.
    qunsetenv("KESTRUP_HOME");
}

}  // namespace
