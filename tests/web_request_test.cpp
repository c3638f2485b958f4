// The request heads the web port reads, and what each is answered with: a
// table of heads from browsers and from clients that are not one.
#include <gtest/gtest.h>

#include "web/http_request.h"
#include "web/web_answer.h"

namespace {

// Ends after its last header line, without the empty line that closes a head. Cases can so remove,
// change or add lines first and then append the final line end themselves.
const std::string kStream =
    "GET /stream HTTP/1.1\r\nHost: localhost:7777\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://localhost:7777\r\n";

// Cuts from the first match of the prefix through the next line end. The match may lie anywhere,
// so the colon matters: "Upgrade:" finds the Upgrade line, while the word in the Connection value
// has no colon after it.
std::string withoutLine(const std::string& head, const std::string& prefix) {
    const std::size_t at = head.find(prefix);
    // A prefix that is not there leaves the head as it was.
    if (at == std::string::npos) return head;
    return head.substr(0, at) + head.substr(head.find("\r\n", at) + 2);
}

// Changes the first match only. The text must be present: otherwise find gives npos and replace
// throws std::out_of_range, so a case that no longer fits kStream fails instead of testing the
// unchanged head.
std::string replaced(std::string head, const std::string& from, const std::string& to) {
    head.replace(head.find(from), from.size(), to);
    return head;
}

// Two stages are checked: parseRequestHead judges the form, answerFor the meaning. One foreign
// Host is well formed, hence Complete and then Forbidden, whereas two Host lines are already Bad.
TEST(WebRequest, HeadsAreReadStrictlyAndAnsweredByWhatTheyAsk) {
    struct Case {
        const char* name;
        std::string bytes;
        HeadState state;
        // Rows that are Incomplete or Bad name Page merely to fill the field, since the loop
        // leaves them before any answer is compared.
        WebAnswer::Kind answer;  // for Complete heads
    };
    // With the request line in front, this many letters exceed the limit whatever its value. The
    // open head must then be Bad and not Incomplete, or the reader would go on waiting for its
    // end.
    const std::string big(kMaxRequestHead, 'a');
    // A key has to stand for 16 bytes, which is 24 base64 characters with two padding signs; the
    // short one has 16 characters and gives 10 bytes. In the key ending in R==, R is 17, binary
    // 010001, where only the top two bits carry data and the other four must be zero. The TLS
    // bytes are given with their length because they contain a zero, which would end a plain
    // literal.
    const Case cases[] = {
        {"the page", "GET / HTTP/1.1\r\nHost: localhost:7777\r\n\r\n", HeadState::Complete, WebAnswer::Page},
        {"the page by name, with a query", "GET /index.html?x=1 HTTP/1.1\r\nHost: 127.0.0.1:7777\r\n\r\n",
         HeadState::Complete, WebAnswer::Page},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", HeadState::Complete, WebAnswer::Page},
        {"the icon", "GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n", HeadState::Complete, WebAnswer::NotFound},
        {"another path", "GET /etc/passwd HTTP/1.1\r\nHost: localhost\r\n\r\n", HeadState::Complete,
         WebAnswer::NotFound},
        {"another method", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", HeadState::Complete,
         WebAnswer::NotAllowed},
        {"another host (rebinding)", "GET / HTTP/1.1\r\nHost: evil.example:7777\r\n\r\n", HeadState::Complete,
         WebAnswer::Forbidden},
        {"a host with a bad port", "GET / HTTP/1.1\r\nHost: localhost:77x\r\n\r\n", HeadState::Complete,
         WebAnswer::Forbidden},
        {"IPv6 loopback", "GET / HTTP/1.1\r\nHost: [::1]:7777\r\n\r\n", HeadState::Complete, WebAnswer::Page},
        {"the stream", kStream + "\r\n", HeadState::Complete, WebAnswer::Stream},
        {"the stream without Origin", withoutLine(kStream, "Origin:") + "\r\n", HeadState::Complete, WebAnswer::Stream},
        {"the stream from another site",
         replaced(kStream, "Origin: http://localhost:7777", "Origin: http://evil.example") + "\r\n",
         HeadState::Complete, WebAnswer::Forbidden},
        {"the stream without Upgrade", withoutLine(kStream, "Upgrade:") + "\r\n", HeadState::Complete, WebAnswer::Bad},
        {"the stream without Connection: Upgrade", replaced(kStream, "keep-alive, Upgrade", "keep-alive") + "\r\n",
         HeadState::Complete, WebAnswer::Bad},
        {"the stream with version 8", replaced(kStream, "Version: 13", "Version: 8") + "\r\n", HeadState::Complete,
         WebAnswer::Bad},
        {"the stream without a key", withoutLine(kStream, "Sec-WebSocket-Key:") + "\r\n", HeadState::Complete,
         WebAnswer::Bad},
        {"the stream with a short key", replaced(kStream, "dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZQ==") + "\r\n",
         HeadState::Complete, WebAnswer::Bad},
        {"the stream with a key whose padding bits are set",
         replaced(kStream, "dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZSBub25jZR==") + "\r\n", HeadState::Complete,
         WebAnswer::Bad},
        {"the stream over HTTP/1.0", replaced(kStream, "HTTP/1.1", "HTTP/1.0") + "\r\n", HeadState::Complete,
         WebAnswer::Bad},
        {"not yet complete", "GET / HTTP/1.1\r\nHost: local", HeadState::Incomplete, WebAnswer::Page},
        {"nothing yet", "", HeadState::Incomplete, WebAnswer::Page},
        {"TLS", std::string("\x16\x03\x01\x02\x00\x01", 6), HeadState::Bad, WebAnswer::Page},
        {"the raw stream's reader saying nothing useful", "\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"no version", "GET /\r\nHost: localhost\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"a bare LF", "GET / HTTP/1.1\nHost: localhost\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"a folded line", "GET / HTTP/1.1\r\nHost: localhost\r\n X: y\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"space before a colon", "GET / HTTP/1.1\r\nHost : localhost\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"a line without a colon", "GET / HTTP/1.1\r\nHost localhost\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"a control character", "GET / HTTP/1.1\r\nHost: local\x01host\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", HeadState::Bad,
         WebAnswer::Page},
        {"two keys", kStream + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", HeadState::Bad, WebAnswer::Page},
        {"an absolute target", "GET http://localhost/ HTTP/1.1\r\nHost: localhost\r\n\r\n", HeadState::Bad,
         WebAnswer::Page},
        {"a head over 8 KiB, still open", "GET / HTTP/1.1\r\nX: " + big, HeadState::Bad, WebAnswer::Page},
        {"a head over 8 KiB, complete", "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", HeadState::Bad, WebAnswer::Page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each case keeps fields of an earlier head from filling in for missing
        // ones.
        HttpRequest request;
        const HeadResult result = parseRequestHead(c.bytes, request);
        // The checks below depend on the state, so a mismatch ends the test here. The reason can
        // be null, and an empty text is printed in its place.
        ASSERT_EQ(result.state, c.state) << (result.why ? result.why : "");
        if (result.state == HeadState::Bad) {
            EXPECT_NE(result.why, nullptr);
        }
        if (result.state != HeadState::Complete) continue;
        // The length includes the empty line: "GET / HTTP/1.0" is 14 characters, and the two line
        // ends make it 18.
        EXPECT_EQ(result.length, c.bytes.size());
        const WebAnswer answer = answerFor(request);
        EXPECT_EQ(answer.kind, c.answer);
        // These two kinds must also give a reason; NotFound and NotAllowed are not asked for one.
        if (answer.kind == WebAnswer::Bad || answer.kind == WebAnswer::Forbidden) {
            EXPECT_NE(answer.why, nullptr);
        }
    }
}

TEST(WebRequest, AHeadSplitAnywhereReadsTheSameAndStopsAtItsEmptyLine) {
    const std::string head = kStream + "\r\n";
    // The first two bytes of a masked text frame of 5 bytes: 0x81 is final and text, 0x85 the mask
    // bit and the length. They stand for a frame that arrives together with the head.
    const std::string after = "\x81\x85";
    // The cuts run from no bytes at all to one short of the whole. The last leaves a lone carriage
    // return at the end, which must count as unfinished and not as a bad line.
    for (std::size_t cut = 0; cut < head.size(); ++cut) {
        HttpRequest request;
        ASSERT_EQ(parseRequestHead(head.substr(0, cut), request).state, HeadState::Incomplete) << cut;
    }
    HttpRequest request;
    const HeadResult result = parseRequestHead(head + after, request);
    ASSERT_EQ(result.state, HeadState::Complete);
    // The two frame bytes are not counted, so a caller can tell where the head stops and the
    // frames begin.
    EXPECT_EQ(result.length, head.size());
    EXPECT_EQ(request.path, "/stream");
    EXPECT_EQ(request.webSocketKey, "dGhlIHNhbXBsZSBub25jZQ==");
    EXPECT_EQ(request.origin, "http://localhost:7777");
}

TEST(WebRequest, TheHandshakeAnswerCarriesTheKeysProofAndThePageItsPolicy) {
    HttpRequest request;
    ASSERT_EQ(parseRequestHead(kStream + "\r\n", request).state, HeadState::Complete);
    // The accept value is the base64 of a SHA-1 over the key and the protocol's fixed GUID, 20
    // bytes in 28 characters. Comparing the whole answer also fixes the order of its lines and the
    // empty line at its end.
    const std::string upgrade = responseFor(answerFor(request));
    // The example of the WebSocket protocol's own description.
    EXPECT_EQ(upgrade,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");

    // The page's answer is made by hand, as its kind is all that is set for it.
    WebAnswer page;
    page.kind = WebAnswer::Page;
    const std::string served = responseFor(page);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // answer begins.
    EXPECT_EQ(served.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The check stops before the hash itself, so the page's script can change without an edit
    // here. A browser runs an inline script under this policy only if its hash matches.
    EXPECT_NE(served.find("Content-Security-Policy: default-src 'none'; script-src 'sha256-"), std::string::npos);
    EXPECT_NE(served.find("<canvas"), std::string::npos);
    EXPECT_NE(served.find("Connection: close\r\n"), std::string::npos);
}

}  // namespace
