// What the program relies on from the platform, checked the same way in
// both builds: on Linux against our layer, on Windows (under Wine in the
// tests) against the system. A case that passes here and fails there is a
// place where our layer imitates Windows wrongly. Where Wine is known to
// answer differently from Windows, the case says so and checks only what
// both give.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/com_ptr.h"
#include "app/mf_library.h"
#include "platform/crypt.h"
#include "platform/dxgi.h"
#include "platform/iphlpapi.h"
#include "platform/kernel.h"
#include "platform/mfobjects.h"
#include "platform/processthreads.h"
#include "platform/winsock.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The program never connects or asks for its own address, so our layer
// declares neither; the test's client end uses the system's own calls.
int connectSocket(SOCKET s, const sockaddr_in& address) {
#ifdef _WIN32
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
#else
    return ::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
#endif
}

unsigned short localPort(SOCKET s) {
    sockaddr_in address{};
#ifdef _WIN32
    int length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
#else
    socklen_t length = sizeof(address);
    ::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&address), &length);
#endif
    return ntohs(address.sin_port);
}

// Whether this is Wine rather than Windows: Wine's ntdll has an export of
// its own for its version.
bool underWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

DWORD ownProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<DWORD>(getpid());
#endif
}

sockaddr_in loopback(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return address;
}

// A listener, a client connected to it and the accepted end.
struct LoopbackPair {
    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;

    LoopbackPair() {
        WSADATA data;
        WSAStartup(0x0202, &data);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in any = loopback(0);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) return;
        if (listen(listener, 4) != 0) return;
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connectSocket(client, loopback(localPort(listener))) != 0) return;
        server = accept(listener, nullptr, nullptr);
    }
    ~LoopbackPair() {
        for (SOCKET s : {server, client, listener})
            if (s != INVALID_SOCKET) closesocket(s);
    }
};

bool readable(SOCKET s, long microseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, microseconds};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

TEST(PlatformContract, LoopbackListenAcceptSelectRecvSend) {
    LoopbackPair pair;
    ASSERT_NE(pair.server, INVALID_SOCKET);

    EXPECT_FALSE(readable(pair.server, 0));  // nothing sent yet
    const char hello[] = "hello";
    ASSERT_EQ(send(pair.client, hello, 5, 0), 5);
    // Generous: the bytes only have to cross the loopback interface.
    ASSERT_TRUE(readable(pair.server, 5'000'000));
    char buffer[16] = {};
    EXPECT_EQ(recv(pair.server, buffer, static_cast<int>(sizeof(buffer)), 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    sockaddr_in peer{};
    int peerLength = sizeof(peer);
    ASSERT_EQ(getpeername(pair.server, reinterpret_cast<sockaddr*>(&peer), &peerLength), 0);
    EXPECT_EQ(ntohs(peer.sin_port), localPort(pair.client));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // The peer closing makes the socket readable with nothing to read.
    closesocket(pair.client);
    pair.client = INVALID_SOCKET;
    ASSERT_TRUE(readable(pair.server, 5'000'000));
    EXPECT_EQ(recv(pair.server, buffer, static_cast<int>(sizeof(buffer)), 0), 0);
}

TEST(PlatformContract, TcpTableSizeProtocolAndRowLayout) {
    static_assert(sizeof(MIB_TCPROW_OWNER_PID) == 24);
    static_assert(offsetof(MIB_TCPTABLE_OWNER_PID, table) == 4);
    LoopbackPair pair;
    ASSERT_NE(pair.server, INVALID_SOCKET);

    // No buffer: the size needed. Then a buffer one byte short: the same
    // answer and at least that size. Connections of tests running beside
    // this one come and go between the calls; a table that shrank in between
    // fits the short buffer, so that pair of calls is made again.
    DWORD size = 0;
    DWORD needed = 0;
    std::vector<unsigned char> buffer;
    DWORD shortAnswer = NO_ERROR;
    for (int attempt = 0; attempt < 20 && shortAnswer != ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        size = 0;
        ASSERT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0),
                  static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        ASSERT_GE(size, sizeof(DWORD) + 2 * sizeof(MIB_TCPROW_OWNER_PID));
        needed = size;
        buffer.assign(needed + 16 * sizeof(MIB_TCPROW_OWNER_PID), 0);
        size = needed - 1;
        shortAnswer = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        ASSERT_TRUE(shortAnswer == ERROR_INSUFFICIENT_BUFFER || shortAnswer == NO_ERROR) << shortAnswer;
    }
    ASSERT_EQ(shortAnswer, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GE(size, needed);
    // Room to spare for connections opened meanwhile; tests running beside
    // this one may open more than that, so a short answer grows the buffer.
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 8 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        if (attempt > 0) buffer.resize(size + 64 * sizeof(MIB_TCPROW_OWNER_PID));
        size = static_cast<DWORD>(buffer.size());
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    ASSERT_EQ(result, static_cast<DWORD>(NO_ERROR));
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    ASSERT_LE(sizeof(DWORD) + table->dwNumEntries * sizeof(MIB_TCPROW_OWNER_PID), size);

    // The client's row: addresses in network byte order, each port in
    // network byte order in the low 16 bits of its field. Wine reports 0 as
    // every row's owner, so the owner is not checked here.
    const DWORD clientPort = htons(localPort(pair.client));
    const DWORD serverPort = htons(localPort(pair.listener));
    int found = 0;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (row.dwLocalPort != clientPort || row.dwRemotePort != serverPort) continue;
        ++found;
        EXPECT_EQ(row.dwState, static_cast<DWORD>(MIB_TCP_STATE_ESTAB));
        EXPECT_EQ(row.dwLocalAddr, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(row.dwRemoteAddr, htonl(INADDR_LOOPBACK));
    }
    EXPECT_EQ(found, 1);
}

TEST(PlatformContract, ImageNameBufferRulesAndPathForm) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ownProcessId());
    ASSERT_NE(process, nullptr);
    wchar_t path[1024];
    DWORD size = 1024;
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, path, &size));
    const std::wstring full(path);
    EXPECT_EQ(size, full.size());
    // The Win32 form: backslashes only, the executable's name last.
    EXPECT_EQ(full.find(L'/'), std::wstring::npos);
    const wchar_t* base = wcsrchr(path, L'\\');
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(std::wstring(base + 1).rfind(L"vym_", 0), 0u) << full.size();

    // Room for the path but not its terminating zero fails the call; one
    // more character is enough.
    wchar_t exact[1024];
    size = static_cast<DWORD>(full.size());
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, exact, &size));
    size = static_cast<DWORD>(full.size() + 1);
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, exact, &size));
    EXPECT_EQ(std::wstring(exact), full);
    EXPECT_TRUE(CloseHandle(process));
}

std::wstring fromUtf8(const std::string& text, DWORD flags = 0) {
    int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return L"<failed>";
    std::wstring wide(static_cast<size_t>(length), L'\0');
    int written = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
    if (written != length) return L"<failed>";
    return wide;
}

TEST(PlatformContract, TextConversionsOnValidAndInvalidInput) {
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"ASCII", "adb.exe", L"adb.exe"},
        {"two- and three-byte forms",
         "\xC3\x9C"
         "ber-\xE2\x82\xAC",
         L"\u00DCber-\u20AC"},
        {"a stray byte",
         "a\xFF"
         "b",
         L"a\uFFFDb"},
        {"a lone continuation byte", "a\x80", L"a\uFFFD"},
        {"a lead byte cut short by ASCII", "\xC3(", L"\uFFFD("},
        {"an overlong slash: two bytes that can never begin a form", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"a lead byte at the end", "ab\xC3", L"ab\uFFFD"},
        // Two wide characters (a surrogate pair) on Windows, one on Linux.
        {"a character past U+FFFF", "\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fromUtf8(c.utf8), c.wide);
    }
    // With MB_ERR_INVALID_CHARS the ill-formed text fails instead.
    EXPECT_EQ(fromUtf8("a\xFF"
                       "b",
                       MB_ERR_INVALID_CHARS),
              L"<failed>");
    EXPECT_EQ(fromUtf8("ok", MB_ERR_INVALID_CHARS), L"ok");

    // A count of -1 includes the terminating zero; a short buffer fails.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    wchar_t two[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, two, 2), 0);

    // And back.
    char utf8[32] = {};
    int length = WideCharToMultiByte(CP_UTF8, 0, L"\u00DCber-\u20AC", -1, utf8, sizeof(utf8), nullptr, nullptr);
    EXPECT_EQ(length, 10);
    EXPECT_STREQ(utf8,
                 "\xC3\x9C"
                 "ber-\xE2\x82\xAC");
    // A lone surrogate has no UTF-8 form: U+FFFD stands in for it.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    length = WideCharToMultiByte(CP_UTF8, 0, lone, -1, utf8, sizeof(utf8), nullptr, nullptr);
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(utf8,
                 "a\xEF\xBF\xBD"
                 "b");
}

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(PlatformContract, WcsicmpFoldsOnlyAToZ) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"ADB.EXE", L"adb.exe", 0},
        {L"PowerShell.exe", L"powershell.EXE", 0},
        {L"adb", L"adb.exe", -1},
        {L"a", L"B", -1},
        // Compared as lower case: '_' (0x5F) sorts before 'a' (0x61),
        // though it sorts after 'A' (0x41).
        {L"_", L"A", -1},
        // Outside A to Z nothing folds in the "C" locale.
        {L"\u00C9", L"\u00E9", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<unsigned>(c.a[0]) << " " << static_cast<unsigned>(c.b[0]));
        EXPECT_EQ(sign(_wcsicmp(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(_wcsicmp(c.b, c.a)), -c.sign);
    }
}

// The WebSocket handshake's digest and its text: SHA-1 of "abc" and of
// nothing, and the size rules of CryptBinaryToStringA.
TEST(PlatformContract, Sha1AndBase64) {
    BCRYPT_ALG_HANDLE sha1 = nullptr;
    ASSERT_TRUE(BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0)));
    unsigned char abc[] = {'a', 'b', 'c'};
    unsigned char digest[20];
    ASSERT_TRUE(BCRYPT_SUCCESS(BCryptHash(sha1, nullptr, 0, abc, 3, digest, sizeof(digest))));
    const unsigned char expected[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                        0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(std::memcmp(digest, expected, sizeof(digest)), 0);
    // The output must be the digest's size exactly.
    unsigned char longer[21];
    EXPECT_FALSE(BCRYPT_SUCCESS(BCryptHash(sha1, nullptr, 0, abc, 3, longer, sizeof(longer))));
    EXPECT_TRUE(BCRYPT_SUCCESS(BCryptCloseAlgorithmProvider(sha1, 0)));

    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    ASSERT_TRUE(CryptBinaryToStringA(expected, sizeof(expected), flags, nullptr, &size));
    EXPECT_EQ(size, 29u);  // 28 characters and the terminating null
    char text[64];
    size = sizeof(text);
    ASSERT_TRUE(CryptBinaryToStringA(expected, sizeof(expected), flags, text, &size));
    EXPECT_EQ(size, 28u);
    EXPECT_STREQ(text, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    const unsigned char two[] = {0xff, 0x01};
    size = sizeof(text);
    ASSERT_TRUE(CryptBinaryToStringA(two, sizeof(two), flags, text, &size));
    EXPECT_STREQ(text, "/wE=");
}

TEST(PlatformContract, StatusValues) {
    struct Case {
        const char* name;
        std::uint32_t value;
        std::uint32_t expected;
    } cases[] = {
        {"E_NOTIMPL", static_cast<std::uint32_t>(E_NOTIMPL), 0x80004001u},
        {"E_NOINTERFACE", static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u},
        {"E_POINTER", static_cast<std::uint32_t>(E_POINTER), 0x80004003u},
        {"E_FAIL", static_cast<std::uint32_t>(E_FAIL), 0x80004005u},
        {"E_OUTOFMEMORY", static_cast<std::uint32_t>(E_OUTOFMEMORY), 0x8007000Eu},
        {"E_INVALIDARG", static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u},
        {"DXGI_ERROR_NOT_FOUND", static_cast<std::uint32_t>(DXGI_ERROR_NOT_FOUND), 0x887A0002u},
        {"DXGI_ERROR_ACCESS_LOST", static_cast<std::uint32_t>(DXGI_ERROR_ACCESS_LOST), 0x887A0026u},
        {"DXGI_ERROR_WAIT_TIMEOUT", static_cast<std::uint32_t>(DXGI_ERROR_WAIT_TIMEOUT), 0x887A0027u},
        {"MF_E_NOTACCEPTING", static_cast<std::uint32_t>(MF_E_NOTACCEPTING), 0xC00D36B5u},
        {"MF_E_ATTRIBUTENOTFOUND", static_cast<std::uint32_t>(MF_E_ATTRIBUTENOTFOUND), 0xC00D36E6u},
        {"MF_E_NO_SAMPLE_TIMESTAMP", static_cast<std::uint32_t>(MF_E_NO_SAMPLE_TIMESTAMP), 0xC00D36C8u},
        {"MF_E_NO_SAMPLE_DURATION", static_cast<std::uint32_t>(MF_E_NO_SAMPLE_DURATION), 0xC00D36C9u},
        {"MF_E_NO_EVENTS_AVAILABLE", static_cast<std::uint32_t>(MF_E_NO_EVENTS_AVAILABLE), 0xC00D3E80u},
        {"MF_E_TRANSFORM_NEED_MORE_INPUT", static_cast<std::uint32_t>(MF_E_TRANSFORM_NEED_MORE_INPUT), 0xC00D6D72u},
        {"MF_E_TRANSFORM_TYPE_NOT_SET", static_cast<std::uint32_t>(MF_E_TRANSFORM_TYPE_NOT_SET), 0xC00D6D60u},
        {"ERROR_INSUFFICIENT_BUFFER", static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER), 122u},
        {"METransformNeedInput", static_cast<std::uint32_t>(METransformNeedInput), 601u},
        {"METransformHaveOutput", static_cast<std::uint32_t>(METransformHaveOutput), 602u},
        {"MF_EVENT_FLAG_NO_WAIT", static_cast<std::uint32_t>(MF_EVENT_FLAG_NO_WAIT), 1u},
        {"CP_UTF8", static_cast<std::uint32_t>(CP_UTF8), 65001u},
        {"MF_VERSION", static_cast<std::uint32_t>(MF_VERSION), 0x00020070u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// The Media Foundation objects the program makes itself: media types with
// packed sizes and ratios, attribute stores, samples and memory buffers.
class MediaFoundationContract : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadMediaFoundation());
        ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
    }
    void TearDown() override { MFShutdown(); }
};

TEST_F(MediaFoundationContract, MediaTypePacksSizesAndRatios) {
    CP<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    ASSERT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    ASSERT_EQ(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264), S_OK);
    ASSERT_EQ(MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, 1920, 1080), S_OK);
    ASSERT_EQ(MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, 60, 1), S_OK);

    GUID major{};
    EXPECT_EQ(type->GetMajorType(&major), S_OK);
    EXPECT_TRUE(major == MFMediaType_Video);
    UINT64 packed = 0;
    EXPECT_EQ(type->GetUINT64(MF_MT_FRAME_SIZE, &packed), S_OK);
    EXPECT_EQ(packed, (UINT64{1920} << 32) | 1080);
    EXPECT_EQ(type->GetUINT64(MF_MT_FRAME_RATE, &packed), S_OK);
    EXPECT_EQ(packed, (UINT64{60} << 32) | 1);
    UINT32 width = 0, height = 0;
    EXPECT_EQ(MFGetAttributeSize(type.get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);

    // A key that was never set; a key of another type.
    UINT32 value = 7;
    EXPECT_EQ(type->GetUINT32(MF_MT_AVG_BITRATE, &value), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(type->GetUINT32(MF_MT_FRAME_SIZE, &value), MF_E_INVALIDTYPE);

    const UINT8 header[] = {0, 0, 0, 1, 0x67, 0x64, 0, 0, 0, 1, 0x68};
    ASSERT_EQ(type->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header, sizeof(header)), S_OK);
    UINT32 blobSize = 0;
    EXPECT_EQ(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &blobSize), S_OK);
    EXPECT_EQ(blobSize, sizeof(header));
    UINT8 copy[sizeof(header)] = {};
    EXPECT_EQ(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, copy, sizeof(copy), &blobSize), S_OK);
    EXPECT_EQ(std::memcmp(copy, header, sizeof(header)), 0);
    UINT8 tooSmall[4];
    // E_NOT_SUFFICIENT_BUFFER, the Win32 error as an HRESULT.
    EXPECT_EQ(
        static_cast<std::uint32_t>(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, tooSmall, sizeof(tooSmall), &blobSize)),
        0x8007007Au);

    UINT32 count = 0;
    EXPECT_EQ(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 5u);
}

TEST_F(MediaFoundationContract, AttributeStore) {
    CP<IMFAttributes> attributes;
    ASSERT_EQ(MFCreateAttributes(attributes.put(), 2), S_OK);
    ASSERT_EQ(attributes->SetUINT32(MF_LOW_LATENCY, 1), S_OK);
    ASSERT_EQ(attributes->SetUINT32(MF_LOW_LATENCY, 2), S_OK);  // replaces
    UINT32 value = 0;
    EXPECT_EQ(attributes->GetUINT32(MF_LOW_LATENCY, &value), S_OK);
    EXPECT_EQ(value, 2u);
    UINT32 count = 0;
    EXPECT_EQ(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(attributes->DeleteItem(MF_LOW_LATENCY), S_OK);
    EXPECT_EQ(attributes->GetUINT32(MF_LOW_LATENCY, &value), MF_E_ATTRIBUTENOTFOUND);
}

TEST_F(MediaFoundationContract, SampleWithAMemoryBuffer) {
    CP<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    LONGLONG time = 0;
    EXPECT_EQ(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    EXPECT_EQ(sample->GetSampleDuration(&time), MF_E_NO_SAMPLE_DURATION);
    ASSERT_EQ(sample->SetSampleTime(123'456), S_OK);
    ASSERT_EQ(sample->SetSampleDuration(166'667), S_OK);
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, 123'456);
    EXPECT_EQ(sample->GetSampleDuration(&time), S_OK);
    EXPECT_EQ(time, 166'667);

    CP<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateMemoryBuffer(100, buffer.put()), S_OK);
    DWORD length = 99;
    EXPECT_EQ(buffer->GetCurrentLength(&length), S_OK);
    EXPECT_EQ(length, 0u);
    BYTE* data = nullptr;
    DWORD maxLength = 0;
    ASSERT_EQ(buffer->Lock(&data, &maxLength, &length), S_OK);
    EXPECT_GE(maxLength, 100u);
    std::memset(data, 0xAB, 10);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    ASSERT_EQ(buffer->SetCurrentLength(10), S_OK);
    EXPECT_EQ(buffer->SetCurrentLength(maxLength + 1), E_INVALIDARG);

    ASSERT_EQ(sample->AddBuffer(buffer.get()), S_OK);
    DWORD count = 0;
    EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sample->GetTotalLength(&length), S_OK);
    EXPECT_EQ(length, 10u);
    CP<IMFMediaBuffer> again;
    ASSERT_EQ(sample->GetBufferByIndex(0, again.put()), S_OK);
    EXPECT_EQ(again.get(), buffer.get());
    ASSERT_EQ(again->Lock(&data, &maxLength, &length), S_OK);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(data[9], 0xAB);
    again->Unlock();
}

// MFTEnum2 as the encoder choice calls it: an adapter named by its LUID
// (an 8-byte blob) asks for hardware transforms, and without the hardware
// flag the call is refused.
TEST_F(MediaFoundationContract, Enum2WithAnAdapter) {
    const MFTEnum2Function enum2 = mediaFoundation().enum2;
    ASSERT_NE(enum2, nullptr);
    const GUID adapterLuidKey = {0x1d39518c, 0xe220, 0x4da8, {0xa0, 0x7f, 0xba, 0x17, 0x25, 0x52, 0xd6, 0xb1}};
    const LUID adapter{0x1234, 0};
    CP<IMFAttributes> attributes;
    ASSERT_EQ(MFCreateAttributes(attributes.put(), 1), S_OK);
    ASSERT_EQ(attributes->SetBlob(adapterLuidKey, reinterpret_cast<const UINT8*>(&adapter), sizeof(adapter)), S_OK);
    const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
    const UINT32 hardware = MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
    const UINT32 software = MFT_ENUM_FLAG_SYNCMFT;
    for (UINT32 flags : {hardware, software}) {
        SCOPED_TRACE(flags);
        // Wine 8 lists software transforms for the adapter instead of
        // refusing: our layer refuses, as Microsoft documents.
        if (flags == software && underWine()) continue;
        IMFActivate** activates = nullptr;
        UINT32 count = 0;
        const HRESULT hr =
            enum2(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &h264, attributes.get(), &activates, &count);
        EXPECT_EQ(hr, flags == hardware ? S_OK : E_INVALIDARG);
        for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
        CoTaskMemFree(activates);
    }
}

}  // namespace
