#include "relay_trace.h"

#include <cctype>
#include <sstream>

namespace wine_test {
namespace {

constexpr char kThreadStart[] = "Starting thread proc ";
constexpr char kCall[] = "Call ";
constexpr char kLibraryStart[] = "Call PE DLL (";
constexpr char kReturn[] = ") ret=";
constexpr char kEnd[] = "Ret  ";
constexpr char kResult[] = "retval=";

// Empty text gives 0, because stoul throws when it finds no digits.
std::uint32_t HexValue(const std::string& text) {
    return text.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

// The arguments between the parentheses: "00b55a50 \"C:\\\\a\",c0000000". Commas
// inside a quoted text do not separate.
void ReadArguments(const std::string& list, RelayCall& call) {
    std::string value;
    std::string text;
    bool inText = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (inText) {
            if (c == '\\' && i + 1 < list.size()) {
                const char escaped = list[++i];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else if (c == '"') {
                inText = false;
            } else {
                text += c;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == ',') {
            call.values.push_back(HexValue(value));
            call.texts.push_back(text);
            value.clear();
            text.clear();
        } else if (std::isxdigit(static_cast<unsigned char>(c)) && text.empty()) {
            value += c;
        }
    }
    // No comma follows the last argument, so it is stored here. An empty list stores nothing, not
    // a single zero.
    if (!list.empty()) {
        call.values.push_back(HexValue(value));
        call.texts.push_back(text);
    }
}

// "KERNEL32.CreateFileA(...) ret=0040a4ed", the line after "Call ".
bool ReadCall(const std::string& rest, RelayCall& call) {
    const auto open = rest.find('(');
    // Searched from the end, since a quoted argument may itself contain this marker.
    const auto close = rest.rfind(kReturn);
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string name = rest.substr(0, open);
    // Without a dot, find returns npos, and npos + 1 wraps to 0, which keeps the whole name.
    call.function = name.substr(name.find('.') + 1);
    ReadArguments(rest.substr(open + 1, close - open - 1), call);
    call.returnAddress = HexValue(rest.substr(close + sizeof kReturn - 1, 8));
    return true;
}

}  // namespace

RelayTrace MainThreadTrace(const std::string& log) {
    RelayTrace trace;
    std::vector<std::size_t> open;  // the calls not yet returned, innermost last
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string thread = line.substr(0, colon);
        const std::string rest = line.substr(colon + 1);
        if (trace.thread.empty()) {
            if (rest.starts_with(kThreadStart)) trace.thread = thread;
            continue;
        }
        if (thread != trace.thread) continue;
        if (rest.starts_with(kLibraryStart)) {
            if (rest.find("reason=PROCESS_ATTACH") != std::string::npos) trace.events.push_back({line, true, {}});
            continue;
        }
        RelayEvent event{line, false, {}};
        if (rest.starts_with(kCall) && ReadCall(rest.substr(sizeof kCall - 1), event.call)) {
            open.push_back(trace.events.size());
            trace.events.push_back(event);
        } else if (rest.starts_with(kEnd) && !open.empty()) {
            // "Ret  KERNEL32.CreateFileA() retval=..."; a library's start ends too, unpaired.
            const std::string name = rest.substr(sizeof kEnd - 1, rest.find('(') - (sizeof kEnd - 1));
            RelayCall& call = trace.events[open.back()].call;
            if (name.substr(name.find('.') + 1) != call.function) continue;
            open.pop_back();
            const auto result = rest.find(kResult);
            call.returned = result != std::string::npos;
            if (call.returned) call.result = HexValue(rest.substr(result + sizeof kResult - 1, 8));
        }
    }
    return trace;
}

std::vector<RelayCall> CallsFrom(const RelayTrace& trace, const AddressRange& code, const std::string& function) {
    std::vector<RelayCall> calls;
    for (const RelayEvent& event : trace.events) {
        // Library events carry a default call, so they are ruled out first.
        if (!event.libraryStarted && event.call.function == function && code.Holds(event.call.returnAddress)) {
            calls.push_back(event.call);
        }
    }
    return calls;
}

}  // namespace wine_test
