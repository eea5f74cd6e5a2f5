// Reads the `mount` and `imgmount` commands of a DOSBox configuration's
// [autoexec] section into drive mounts, and its drive changes and `cd` lines
// into the directory DOSBox starts in. Uses the standard library and the
// UTF-8 path conversions of native_file.h.
// App layer: serves the command line; uses platform.

#include "app/dosbox_config.h"

#include "platform/native_file.h"

#include <fstream>
#include <optional>
#include <set>
#include <string_view>

namespace kvtocvl {

namespace native = platform::native;

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// "[name]" as "name" in lower case.
std::string section_name(const std::string& line) {
    std::size_t close = line.find(']');
    return lower(trimmed(line.substr(1, close == std::string::npos ? close : close - 1)));
}

// Words separated by blanks; double quotes group blanks into a word and are
// dropped.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (is_blank(c) && !quoted) {
            if (in_word) {
                words.push_back(word);
            }
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) {
        words.push_back(word);
    }
    return words;
}

// "c" or "C:"; 0 when the word is not a drive letter.
char drive_letter(const std::string& word) {
    if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) {
        return 0;
    }
    char letter = word[0];
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    return (letter >= 'A' && letter <= 'Z') ? letter : 0;
}

// The arguments of a mount command: options (with their values) apart from
// the drive and the directory.
struct MountArguments {
    std::vector<std::string> positional;
    bool unmount = false;
};

MountArguments split_arguments(const std::vector<std::string>& words) {
    static const std::set<std::string> options_with_value = {
        "-t", "-label", "-freesize", "-size", "-usecd", "-fs", "-o", "-ide"};
    MountArguments arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string option = lower(words[i]);
        if (option.size() < 2 || option[0] != '-') {
            arguments.positional.push_back(words[i]);
        } else if (option == "-u") {
            arguments.unmount = true;
        } else if (options_with_value.count(option) != 0) {
            ++i;
        }
    }
    return arguments;
}

class Reader {
  public:
    Reader(const std::string& file_name, const DosboxHost& host)
        : file_name_(file_name), host_(host) {}

    void line(std::size_t number, const std::string& text) {
        number_ = number;
        std::vector<std::string> words = words_of(text);
        if (words.empty()) {
            return;
        }
        std::string command = lower(words[0]);
        if (!command.empty() && command[0] == '@') {
            command.erase(0, 1);
        }
        if (command == "mount") {
            mount(split_arguments(words));
        } else if (command == "imgmount") {
            image(split_arguments(words));
        } else if (char letter = drive_letter(command); letter != 0 && command.size() == 2) {
            current_drive_ = letter;
        } else if (std::optional<std::string> where = cd_argument(command, words)) {
            change_directory(*where);
        }
    }

    DosboxConfig result() {
        if (current_drive_ != 0) {
            std::string directory = std::string(1, current_drive_) + ":\\";
            const std::vector<std::string>& components = directories_[current_drive_];
            for (std::size_t i = 0; i < components.size(); ++i) {
                directory += (i == 0 ? "" : "\\") + components[i];
            }
            config_.start_directory = directory;
        }
        return std::move(config_);
    }

  private:
    // The directory a `cd` (or `chdir`) line names, also written without a
    // blank (`cd\bbs`, `cd..`); nullopt for another command, and for `cd`
    // alone or `cd X:`, which only show a directory.
    static std::optional<std::string> cd_argument(const std::string& command,
                                                  const std::vector<std::string>& words) {
        for (const char* name : {"chdir", "cd"}) {
            std::string_view word(name);
            if (command.rfind(word, 0) != 0) {
                continue;
            }
            std::size_t at = words[0].size() - command.size();  // past an '@'
            std::string rest = words[0].substr(at + word.size());
            if (!rest.empty() && rest[0] != '\\' && rest[0] != '/' && rest[0] != '.') {
                return std::nullopt;  // another command (`cdrom`, `cdx`)
            }
            std::string where = rest.empty() && words.size() > 1 ? words[1] : rest;
            bool only_a_drive = where.size() == 2 && drive_letter(where) != 0;
            if (where.empty() || only_a_drive) {
                return std::nullopt;
            }
            return where;
        }
        return std::nullopt;
    }

    // As DOS does: "X:..." changes drive X's directory (not the current
    // drive), a leading separator starts at the drive's root, ".." goes up.
    void change_directory(std::string where) {
        char letter = current_drive_;
        if (where.size() >= 2 && where[1] == ':' && drive_letter(where.substr(0, 2)) != 0) {
            letter = drive_letter(where.substr(0, 2));
            where.erase(0, 2);
        }
        if (letter == 0) {
            return;  // still on DOSBox's own drive: nothing of the board's
        }
        std::vector<std::string>& components = directories_[letter];
        if (!where.empty() && (where[0] == '\\' || where[0] == '/')) {
            components.clear();
        }
        std::string component;
        for (std::size_t i = 0; i <= where.size(); ++i) {
            if (i < where.size() && where[i] != '\\' && where[i] != '/') {
                component += where[i];
                continue;
            }
            if (component == "..") {
                if (!components.empty()) {
                    components.pop_back();
                }
            } else if (!component.empty() && component != ".") {
                components.push_back(component);
            }
            component.clear();
        }
    }

    void mount(const MountArguments& arguments) {
        if (arguments.positional.empty()) {
            return;  // `mount` alone lists the mounts
        }
        char letter = drive_letter(arguments.positional[0]);
        if (letter == 0) {
            say("mount of '" + arguments.positional[0] + "', which is not a drive letter, ignored");
            return;
        }
        std::string drive = std::string(1, letter) + ":";
        if (arguments.unmount) {
            config_.drives[letter] = std::nullopt;
            first_line_.erase(letter);
            return;
        }
        if (arguments.positional.size() < 2) {
            say("mount of drive " + drive + " names no directory; line ignored");
            return;
        }
        if (holds(letter)) {
            return;
        }
        if (arguments.positional.size() > 2) {
            say("mount of drive " + drive +
                " has more than one directory (quote a path with spaces); drive " + drive +
                " stays unmounted");
            leave_unmounted(letter);
            return;
        }
        fs::path directory = host_directory(arguments.positional[1], drive);
        if (!host_.is_directory || !host_.is_directory(directory)) {
            say("drive " + drive + " would mount " + native::utf8_of(directory) +
                ", which is not a directory; drive " + drive + " stays unmounted");
            leave_unmounted(letter);
            return;
        }
        config_.drives[letter] = directory;
        first_line_[letter] = number_;
    }

    void image(const MountArguments& arguments) {
        if (arguments.positional.empty()) {
            return;
        }
        char letter = drive_letter(arguments.positional[0]);
        if (letter == 0) {
            return;  // a boot drive number (0 to 3), not a DOS drive
        }
        std::string drive = std::string(1, letter) + ":";
        if (arguments.unmount) {
            config_.drives[letter] = std::nullopt;
            first_line_.erase(letter);
            return;
        }
        if (holds(letter)) {
            return;
        }
        say("drive " + drive + " is a disk image (imgmount), which this tool cannot read; drive " +
            drive + " stays unmounted");
        config_.drives[letter] = std::nullopt;
        first_line_[letter] = number_;
    }

    // True (with a message) when an earlier line of this file took the letter:
    // DOSBox keeps the first mount and refuses the later one.
    bool holds(char letter) {
        auto first = first_line_.find(letter);
        if (first == first_line_.end()) {
            return false;
        }
        say(std::string("drive ") + letter + ": is already mounted on line " +
            std::to_string(first->second) + "; this mount is ignored, as DOSBox does");
        return true;
    }

    // A failed mount does not take the letter: a later line may still mount it.
    void leave_unmounted(char letter) { config_.drives[letter] = std::nullopt; }

    fs::path host_directory(const std::string& word, const std::string& drive) {
        if (word == "~" && !host_.home.empty()) {
            return host_.home;
        }
        if (word.rfind("~/", 0) == 0 && !host_.home.empty()) {
            return host_.home / native::path_from_utf8(word.substr(2));
        }
        fs::path path = native::path_from_utf8(word);
        if (!path.has_root_directory()) {
            fs::path absolute = (host_.current_directory / path).lexically_normal();
            if (!absolute.has_filename() && absolute.has_relative_path()) {
                absolute = absolute.parent_path();  // "dir/" from a trailing "..", "." or "/"
            }
            say("drive " + drive + " mounts the relative directory " + word +
                ", taken from the current directory as " + native::utf8_of(absolute));
            return absolute;
        }
        // A rooted name without a drive (\DOS on Windows) lies on the drive of
        // the current directory.
        return host_.current_directory.root_name() / path;
    }

    void say(const std::string& text) {
        config_.messages.push_back(file_name_ + ":" + std::to_string(number_) + ": " + text);
    }

    const std::string& file_name_;
    const DosboxHost& host_;
    DosboxConfig config_;
    std::map<char, std::size_t> first_line_;  // the line that took each letter
    std::size_t number_ = 0;
    char current_drive_ = 0;                                // 0 while on DOSBox's own drive
    std::map<char, std::vector<std::string>> directories_;  // each drive's, from its root
};

}  // namespace

DosboxConfig parse_dosbox_config(const std::string& text, const std::string& file_name,
                                 const DosboxHost& host) {
    Reader reader(file_name, host);
    bool in_autoexec = false;
    bool has_autoexec = false;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (!line.empty() && line[0] == '[') {
            in_autoexec = section_name(line) == "autoexec";
            has_autoexec = has_autoexec || in_autoexec;
        } else if (in_autoexec && !line.empty() && line[0] != '#' && line[0] != ';') {
            reader.line(number, line);
        }
    }
    DosboxConfig config = reader.result();
    bool any_directory = false;
    for (const auto& [letter, outcome] : config.drives) {
        any_directory = any_directory || outcome.has_value();
    }
    if (!has_autoexec) {
        config.messages.push_back(file_name + " has no [autoexec] section; it mounts no drive");
    } else if (!any_directory) {
        config.messages.push_back(file_name + " mounts no directory in its [autoexec] section");
    }
    return config;
}

void merge_dosbox_config(std::map<char, DriveOutcome>& drives, const DosboxConfig& later) {
    for (const auto& [letter, outcome] : later.drives) {
        drives[letter] = outcome;
    }
}

std::optional<std::string> read_host_text(const fs::path& file, std::string& error) {
    std::error_code status;
    if (fs::is_directory(file, status)) {
        error = "is a directory";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fs::exists(file, status) ? "cannot be opened" : "does not exist";
        return std::nullopt;
    }
    // A configuration is a few kilobytes; a file far larger (a link to a
    // device) is refused after this much, not read into memory whole.
    constexpr std::size_t kLongestConfiguration = 1024 * 1024;
    std::string text(kLongestConfiguration + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "cannot be read";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLongestConfiguration) {
        error = "is longer than 1 MiB, more than any DOSBox configuration";
        return std::nullopt;
    }
    return text;
}

}  // namespace kvtocvl
