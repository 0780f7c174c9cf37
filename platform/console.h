// Standard output as the program uses it: the lines it prints once the full-screen page is gone.
#pragma once

#include <string>
#include <string_view>

namespace kelmo {

class Console {
public:
    virtual ~Console() = default;
    virtual void WriteLine(std::string_view line) = 0;
};

class StdoutConsole final : public Console {
public:
    void WriteLine(std::string_view line) override;
};

// Keeps what was written, for tests.
class CapturedConsole final : public Console {
public:
    void WriteLine(std::string_view line) override;
    const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace kelmo
