// The app's folder rules are the maintainers' guide's two tables (the Common libraries and the
// screens' folders): every include line of Classes/ that reaches into another of its folders must be
// a pair the tables allow, so that a loop the guide does not explain cannot come in unseen.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "../Support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct FolderRules {
    // Each folder the tables name, with the app folders it may use besides itself.
    std::map<std::string, std::set<std::string>> uses;
    std::vector<std::string> problems;  // what of the tables could not be read
    bool isCommon(const std::string& folder) const { return folder.rfind("Common/", 0) == 0; }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" `");
    const auto end = s.find_last_not_of(" `");
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// The rows of the first table after `heading`, each as its cells.
std::vector<std::vector<std::string>> tableAfter(const std::string& guide, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    const std::string text = "\n" + guide;
    const auto at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(text.substr(at + heading.size() + 2));
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            if (line.rfind("#", 0) == 0) break;
            continue;
        }
        inTable = true;
        if (line.find("---") != std::string::npos) continue;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream parts(line.substr(1));
        while (std::getline(parts, cell, '|')) cells.push_back(cell);
        rows.push_back(cells);
    }
    if (!rows.empty()) rows.erase(rows.begin());  // the header
    return rows;
}

// "A, B (why)" as {A, B}; "(Common only)" as nothing.
std::vector<std::string> listed(const std::string& cell) {
    std::string text = cell.substr(0, cell.find('('));
    std::vector<std::string> names;
    std::istringstream parts(text);
    std::string name;
    while (std::getline(parts, name, ',')) {
        name = trim(name);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

FolderRules readRules(const std::string& guide) {
    FolderRules rules;
    // Common: "`Library` (`Common/Folder`) | holds | Platform, Additions"; a use names a Common
    // folder by its last part.
    const auto common = tableAfter(guide, "### Common: what every screen stands on");
    std::map<std::string, std::vector<std::string>> commonUses;
    for (const auto& row : common) {
        std::smatch folder;
        if (row.size() < 3 || !std::regex_search(row[0], folder, std::regex("\\(`(Common/[^`]+)`\\)"))) {
            rules.problems.push_back("a Common row without its folder: " + (row.empty() ? "" : row[0]));
            continue;
        }
        rules.uses[folder[1]];
        commonUses[folder[1]] = listed(row[2]);
    }
    for (const auto& [folder, names] : commonUses) {
        for (const auto& name : names) {
            if (name == "Platform") continue;
            const auto named = std::find_if(commonUses.begin(), commonUses.end(), [&](const auto& entry) {
                return fs::path(entry.first).filename() == name;
            });
            if (named == commonUses.end()) rules.problems.push_back(folder + " uses \"" + name + "\", no Common folder");
            else rules.uses[folder].insert(named->first);
        }
    }
    // The screens' folders: "`Folder` | A, B (why)"; every one stands on all of Common.
    const auto screens = tableAfter(guide, "### The screens' folders");
    for (const auto& row : screens) {
        if (row.size() < 2) continue;
        const std::string folder = trim(row[0].substr(0, row[0].find('(')));
        auto& uses = rules.uses[folder];
        for (const auto& name : listed(row[1])) uses.insert(name);
        for (const auto& [commonFolder, _] : commonUses) uses.insert(commonFolder);
    }
    if (common.empty() || screens.empty()) rules.problems.push_back("a folder table of the guide was not found");
    for (const auto& [folder, uses] : rules.uses)
        for (const auto& used : uses)
            if (!rules.uses.count(used)) rules.problems.push_back(folder + " uses " + used + ", which has no row");
    return rules;
}

// The folder of the table that holds `path` (under Classes/): the longest that starts it.
std::string folderOf(const FolderRules& rules, const fs::path& path) {
    std::string best;
    const std::string text = path.generic_string();
    for (const auto& [folder, _] : rules.uses)
        if (text.rfind(folder + "/", 0) == 0 && folder.size() > best.size()) best = folder;
    return best;
}

// Every include of a file under `classes` that reaches into an app folder its own folder may not use,
// and every app folder with files that the tables do not name. The files directly in Classes/ are the
// program's, above every folder.
std::vector<std::string> breaches(const fs::path& classes, const FolderRules& rules) {
    std::vector<std::string> found;
    std::set<std::string> appRoots;
    for (const auto& entry : fs::directory_iterator(classes))
        if (entry.is_directory()) appRoots.insert(entry.path().filename().string());
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    for (const auto& entry : fs::recursive_directory_iterator(classes)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const fs::path file = fs::relative(entry.path(), classes);
        if (!file.has_parent_path()) continue;
        const std::string from = folderOf(rules, file);
        if (from.empty()) {
            found.push_back(file.generic_string() + ": its folder has no row in the guide");
            continue;
        }
        std::istringstream lines(readFile(entry.path()));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const fs::path target = m[1].str();
            if (!appRoots.count(target.begin()->string())) continue;  // the platform's or a library's
            const std::string to = folderOf(rules, target);
            if (to == from || rules.uses.at(from).count(to)) continue;
            found.push_back(file.generic_string() + ": " + m[1].str() + " (" + from + " -> " +
                            (to.empty() ? "a folder with no row" : to) + ")");
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}

const fs::path kSource = PLUMET_SOURCE_DIR;

TEST(FolderRules, EveryIncludeAcrossTheAppsFoldersIsAPairTheGuideAllows) {
    const FolderRules rules = readRules(readFile(kSource / "docs/ARCHITECTURE.md"));
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    // Both tables were read, the Common one and the screens' one.
    ASSERT_TRUE(rules.uses.count("Common/Service") && rules.uses.count("Home/Views"));
    const auto found = breaches(kSource / "Classes", rules);
    EXPECT_TRUE(found.empty()) << "include lines the guide's folder tables do not allow:" << joined(found);
}

// The check itself, on a small tree: a use the table gives passes, a screens' folder reaching into
// one it does not list fails, and so does a Common folder reaching into a screens' folder.
TEST(FolderRules, AnIncludeAcrossAPairTheTableDoesNotGiveIsNamed) {
    const std::string guide =
        "### Common: what every screen stands on\n\n"
        "| library (folder) | holds | uses |\n| --- | --- | --- |\n"
        "| `Base` (`Common/Base`) | x | Platform |\n"
        "| `Top` (`Common/Top`) | y | Platform, Base |\n\n"
        "### The screens' folders\n\n"
        "| folder | uses |\n| --- | --- |\n"
        "| `Shell` | Pages (it opens them) |\n"
        "| `Pages` | (Common only) |\n"
        "| `New` | Shell |\n\n";
    const FolderRules rules = readRules(guide);
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    TempDir dir("folder-rules");
    const fs::path classes = fs::path(dir.path()) / "Classes";
    const auto write = [&](const std::string& file, const std::string& text) {
        fs::create_directories((classes / file).parent_path());
        std::ofstream(classes / file) << text;
    };
    write("main.cpp", "#include \"Shell/Shell.h\"\n#include \"Pages/Page.h\"\n");
    write("Common/Base/Base.h", "#include <Foundation/NSValues.h>\n");
    write("Common/Top/Top.h", "#include \"Common/Base/Base.h\"\n#include \"Pages/Page.h\"\n");
    write("Shell/Shell.cpp", "#include \"Shell/Shell.h\"\n#include \"Pages/Page.h\"\n#include \"Common/Top/Top.h\"\n");
    write("Pages/Page.cpp", "#include \"Common/Base/Base.h\"\n  #include \"Shell/Shell.h\"\n// #include \"Shell/Other.h\"\n");
    write("New/New.cpp", "#include \"Shell/Shell.h\"\n");
    write("Odd/Odd.cpp", "#include \"Common/Base/Base.h\"\n");
    EXPECT_EQ(breaches(classes, rules),
              (std::vector<std::string>{"Common/Top/Top.h: Pages/Page.h (Common/Top -> Pages)",
                                        "Odd/Odd.cpp: its folder has no row in the guide",
                                        "Pages/Page.cpp: Shell/Shell.h (Pages -> Shell)"}));
}

TEST(FolderRules, AUseOfAFolderWithNoRowIsAProblemOfTheTable) {
    const FolderRules rules = readRules(
        "### Common: what every screen stands on\n\n| library (folder) | holds | uses |\n| --- | --- | --- |\n"
        "| `Base` (`Common/Base`) | x | Platform, Extras |\n\n"
        "### The screens' folders\n\n| folder | uses |\n| --- | --- |\n| `Shell` | Pages |\n\n");
    EXPECT_EQ(rules.problems, (std::vector<std::string>{"Common/Base uses \"Extras\", no Common folder",
                                                        "Shell uses Pages, which has no row"}));
}

}  // namespace
