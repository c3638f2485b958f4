// What the portal session reports when the bus itself cannot be had. The
// bus's error message quotes the address it was given, which comes from the
// environment: outside text, so it reaches the log escaped, one line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/linux/portal/portal_session.h"

namespace {

using platform::portal::Session;

TEST(PortalSession, ABusErrorQuotingControlCharactersIsReportedEscapedOnOneLine) {
    // No colon: GIO refuses the address and quotes it in its message.
    setenv("DBUS_SESSION_BUS_ADDRESS", "no-colon\n\x1b[31mred", 1);
    Session session;
    std::string failure;
    Session::Progress progress = session.start("", 0, failure);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    EXPECT_EQ(progress, Session::Progress::failed);
    EXPECT_NE(failure.find("no session bus"), std::string::npos) << failure;
    EXPECT_NE(failure.find("no-colon\\n\\x1b[31mred"), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\x1b'), std::string::npos) << failure;
}

}  // namespace
