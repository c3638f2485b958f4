// Small helpers shared by the tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// Whether this build runs under a sanitizer, which makes every step several
// times slower: bounds that tests put on how soon something happens are
// the program's promise in a normal build, and wider here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// An argument vector for parse() and runProgram(), with the program name.
class Argv {
public:
    explicit Argv(std::vector<std::string> args) : strings_(std::move(args)) {
        strings_.insert(strings_.begin(), "vym-sender");
        for (auto& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Captures what the process writes to standard error (file descriptor 2)
// between construction and stop().
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        stop();
        if (file_ != nullptr) std::fclose(file_);
    }
    void stop() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        std::fseek(file_, 0, SEEK_SET);
        text_.clear();
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0) text_.append(buffer, n);
    }
    const std::string& text() {
        stop();
        return text_;
    }
    // The captured lines, without their line ends.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string& t = text();
        size_t start = 0;
        while (start < t.size()) {
            size_t end = t.find('\n', start);
            if (end == std::string::npos) end = t.size();
            // A Windows build's standard error ends its lines with CR LF.
            size_t stop = end > start && t[end - 1] == '\r' ? end - 1 : end;
            out.push_back(t.substr(start, stop - start));
            start = end + 1;
        }
        return out;
    }

private:
    FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};
