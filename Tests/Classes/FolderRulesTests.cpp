// The app's folder rules are the maintainers' guide's two tables (the Common libraries and the
// screens' folders): every include line of Classes/ that reaches into another of its folders must be
// a pair the tables allow, so that a loop the guide does not explain cannot come in unseen. The
// platform's layers and the local service are held the same way by the guide's layer diagram.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

struct Include {
    std::string named;  // as the line writes it
    bool quoted = false;
};

std::vector<Include> includesOf(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Include> found;
    std::istringstream lines(readFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include)) found.push_back({m[2].str(), m[1].str() == "\""});
    }
    return found;
}

// The file a quoted include finds in the including file's own folder, where the compiler looks first
// ("../../Store/SearchBox.h"), relative to `root`; nothing when it is named from an include root.
// `file` is relative to `root`.
std::optional<fs::path> besideIncluder(const fs::path& root, const fs::path& file, const Include& include) {
    if (!include.quoted) return std::nullopt;
    const fs::path beside = (file.parent_path() / include.named).lexically_normal();
    if (!fs::exists(root / beside)) return std::nullopt;
    return beside;
}

bool isSource(const fs::directory_entry& entry) {
    const auto ext = entry.path().extension();
    return entry.is_regular_file() && (ext == ".h" || ext == ".cpp");
}

std::set<std::string> subfolders(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_directory()) names.insert(entry.path().filename().string());
    return names;
}

// Every include of a file under `classes` that reaches into an app folder its own folder may not use,
// and every app folder with files that the tables do not name. The files directly in Classes/ are the
// program's, above every folder.
std::vector<std::string> breaches(const fs::path& classes, const FolderRules& rules) {
    std::vector<std::string> found;
    const std::set<std::string> appRoots = subfolders(classes);
    for (const auto& entry : fs::recursive_directory_iterator(classes)) {
        if (!isSource(entry)) continue;
        const fs::path file = fs::relative(entry.path(), classes);
        if (!file.has_parent_path()) continue;
        const std::string from = folderOf(rules, file);
        if (from.empty()) {
            found.push_back(file.generic_string() + ": its folder has no row in the guide");
            continue;
        }
        for (const Include& include : includesOf(entry.path())) {
            fs::path target = include.named;
            if (auto beside = besideIncluder(classes, file, include)) target = *beside;
            // Climbing out of Classes/: the platform is the app's to use; the service is reached only
            // over HTTP, and a test's or a benchmark's header is never the app's.
            if (!target.empty() && *target.begin() == "..") {
                const fs::path outside = fs::relative(classes / target, classes.parent_path());
                const std::string top = outside.empty() ? std::string() : outside.begin()->string();
                if (top != "Platform")
                    found.push_back(file.generic_string() + ": " + include.named + " (" + from + " -> " + top +
                                    ", outside the app)");
                continue;
            }
            if (target.empty() || !appRoots.count(target.begin()->string())) continue;  // the platform's or a library's
            const std::string to = folderOf(rules, target);
            if (to == from || rules.uses.at(from).count(to)) continue;
            found.push_back(file.generic_string() + ": " + include.named + " (" + from + " -> " +
                            (to.empty() ? "a folder with no row" : to) + ")");
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The guide's layer diagram: each line that starts with a name is a layer (a folder under Platform/,
// or one beside it, as LocalService), and "-> A, B" ends it with the layers it may include.
struct LayerRules {
    std::map<std::string, std::set<std::string>> uses;
    std::vector<std::string> problems;
};

LayerRules readLayers(const std::string& guide) {
    LayerRules rules;
    const std::string heading = "\n## The layers and what may use what\n";
    const auto at = ("\n" + guide).find(heading);
    if (at == std::string::npos) {
        rules.problems.push_back("the layer diagram's section was not found");
        return rules;
    }
    std::istringstream lines(guide.substr(at + heading.size() - 1));
    std::string line;
    while (std::getline(lines, line) && line.rfind("```", 0) != 0) {
    }
    bool closed = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            closed = true;
            break;
        }
        if (line.empty() || line[0] == ' ') continue;
        const std::string name = line.substr(0, line.find(' '));
        auto& uses = rules.uses[name];
        if (const auto arrow = line.find("->"); arrow != std::string::npos)
            for (const auto& used : listed(line.substr(arrow + 2))) uses.insert(used);
    }
    if (!closed || rules.uses.empty()) rules.problems.push_back("the layer diagram was not read");
    for (const auto& [layer, uses] : rules.uses)
        for (const auto& used : uses)
            if (!rules.uses.count(used)) rules.problems.push_back(layer + " uses " + used + ", which has no line");
    return rules;
}

// A layer's folder: Platform/<layer>, else <layer> beside Platform/.
fs::path layerFolder(const fs::path& source, const std::string& layer) {
    return fs::is_directory(source / "Platform" / layer) ? fs::path("Platform") / layer : fs::path(layer);
}

// Every include of a layer's file that reaches into a layer the diagram does not let it use, or into
// the app; and every folder of Platform/ with no line of its own. A header folder (`CoreGraphics/`
// under Platform/Render/include) is its layer's; a quoted include of a file beside the includer
// is the layer of the folder it lies in.
std::vector<std::string> layerBreaches(const fs::path& source, const LayerRules& rules) {
    static const std::string kApp = "the app";
    std::vector<std::string> found;
    std::map<fs::path, std::string> folders;      // each layer's folder, and Classes/ as the app's
    std::map<std::string, std::string> headers;   // each include root's top folder, and its layer
    for (const auto& [layer, _] : rules.uses) {
        const fs::path folder = layerFolder(source, layer);
        if (!fs::is_directory(source / folder)) {
            found.push_back(layer + ": no folder Platform/" + layer + " or " + layer);
            continue;
        }
        folders[folder] = layer;
        for (const auto& top : subfolders(source / folder / "include")) headers[top] = layer;
    }
    for (const auto& name : subfolders(source / "Platform"))
        if (!rules.uses.count(name)) found.push_back("Platform/" + name + ": it has no line in the layer diagram");
    folders["Classes"] = kApp;
    for (const auto& top : subfolders(source / "Classes")) headers.emplace(top, kApp);
    const auto layerOf = [&](const fs::path& path) {
        const std::string text = path.generic_string();
        for (const auto& [folder, layer] : folders)
            if (text.rfind(folder.generic_string() + "/", 0) == 0) return layer;
        return std::string();
    };
    for (const auto& [folder, from] : folders) {
        if (from == kApp) continue;
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            if (!isSource(entry)) continue;
            const fs::path file = fs::relative(entry.path(), source);
            for (const Include& include : includesOf(entry.path())) {
                std::string to;
                if (auto beside = besideIncluder(source, file, include)) to = layerOf(*beside);
                else if (auto header = headers.find(fs::path(include.named).begin()->string()); header != headers.end())
                    to = header->second;
                if (to.empty() || to == from || rules.uses.at(from).count(to)) continue;
                found.push_back(file.generic_string() + ": " + include.named + " (" + from + " -> " + to + ")");
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A file of a fixture's tree, with the folders above it.
void writeUnder(const fs::path& root, const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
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
    const auto write = [&](const std::string& file, const std::string& text) { writeUnder(classes, file, text); };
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

// A guide whose Common table holds one library, `Base`, and whose screens' table holds `rows`.
std::string guideWithScreens(const std::string& rows) {
    return "### Common: what every screen stands on\n\n| library (folder) | holds | uses |\n| --- | --- | --- |\n"
           "| `Base` (`Common/Base`) | x | Platform |\n\n"
           "### The screens' folders\n\n| folder | uses |\n| --- | --- |\n" +
           rows + "\n";
}

// A quoted include is looked for beside its file first, as the compiler does: a path climbing out of
// its folder is a use of the folder it lands in, and a bare name is the file's own folder's.
TEST(FolderRules, AQuotedIncludeBesideItsFileIsTheFolderOfTheFileItFinds) {
    const FolderRules rules =
        readRules(guideWithScreens("| `Home` | Home/Views |\n| `Home/Views` | (Common only) |\n| `Store` | (Common only) |\n"));
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    TempDir dir("folder-rules");
    const fs::path classes = fs::path(dir.path()) / "Classes";
    const auto write = [&](const std::string& file, const std::string& text) { writeUnder(classes, file, text); };
    write("Store/SearchBox.h", "#include \"SearchBoxStyle.h\"\n");
    write("Store/SearchBoxStyle.h", "#include \"../Common/Base/Base.h\"\n");
    write("Common/Base/Base.h", "");
    write("Home/Views/Panel.cpp", "#include \"../../Store/SearchBox.h\"\n#include \"Panel.h\"\n");
    write("Home/Views/Panel.h", "");
    write("Home/Tabs.cpp", "#include \"Views/Panel.h\"\n#include \"./Views/../../Store/SearchBox.h\"\n");
    EXPECT_EQ(breaches(classes, rules),
              (std::vector<std::string>{"Home/Tabs.cpp: ./Views/../../Store/SearchBox.h (Home -> Store)",
                                        "Home/Views/Panel.cpp: ../../Store/SearchBox.h (Home/Views -> Store)"}));
}

// A quoted include climbing out of Classes/ into the service's sources or the tests' helpers is named,
// however far it climbs; one into the platform is left to the platform's rules.
TEST(FolderRules, AnIncludeClimbingOutOfTheAppIntoTheServiceOrTheTestsIsNamed) {
    const FolderRules rules = readRules(guideWithScreens("| `Tour` | (Common only) |\n| `Home/Views` | (Common only) |\n"));
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    TempDir dir("folder-rules");
    const fs::path source = dir.path();
    const fs::path classes = source / "Classes";
    const auto write = [&](const std::string& file, const std::string& text) { writeUnder(source, file, text); };
    write("LocalService/src/ServiceServer.h", "");
    write("Tests/Support/TempDir.h", "");
    write("Platform/UIKit/include/UIKit/UIView.h", "");
    write("Classes/Common/Base/Base.h", "#include \"../../../Platform/UIKit/include/UIKit/UIView.h\"\n");
    write("Classes/Tour/Tour.cpp",
          "#include \"../../LocalService/src/ServiceServer.h\"\n#include \"../../Tests/Support/TempDir.h\"\n");
    write("Classes/Home/Views/Panel.cpp", "#include \"../../../Tests/Support/TempDir.h\"\n#include \"../../Common/Base/Base.h\"\n");
    EXPECT_EQ(breaches(classes, rules),
              (std::vector<std::string>{"Home/Views/Panel.cpp: ../../../Tests/Support/TempDir.h (Home/Views -> Tests, outside the app)",
                                        "Tour/Tour.cpp: ../../LocalService/src/ServiceServer.h (Tour -> LocalService, outside the app)",
                                        "Tour/Tour.cpp: ../../Tests/Support/TempDir.h (Tour -> Tests, outside the app)"}));
}

TEST(FolderRules, EveryIncludeOfAPlatformLayerOrTheServiceIsOfALayerTheDiagramLetsItUse) {
    const LayerRules rules = readLayers(readFile(kSource / "docs/ARCHITECTURE.md"));
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    // The diagram was read, the platform's stack and the service beside it.
    ASSERT_TRUE(rules.uses.count("Foundation") && rules.uses.count("Kits") && rules.uses.count("LocalService"));
    const auto found = layerBreaches(kSource, rules);
    EXPECT_TRUE(found.empty()) << "include lines the guide's layer diagram does not allow:" << joined(found);
}

// The check itself, on a small tree: a layer reaching into one above it, or the service into a layer
// it may not use, is named however the include line reaches it: by the layer's header folder (one of
// two a layer may have), by a path climbing out of the includer's folder, or into the app.
TEST(FolderRules, AnIncludeOfALayerTheDiagramDoesNotGiveIsNamed) {
    const std::string guide =
        "## The layers and what may use what\n\nPlatform is a stack.\n\n```\n"
        "UIKit       views, controls,                -> Render, Net\n"
        "            controllers\n"
        "Net         client                          -> Foundation\n"
        "Render      drawing                         (Cairo,\n"
        "            Pango)\n"
        "Foundation  run loop\n\n"
        "LocalService  the service                   -> Foundation\n"
        "```\n\n- The app uses them.\n";
    const LayerRules rules = readLayers(guide);
    ASSERT_TRUE(rules.problems.empty()) << joined(rules.problems);
    ASSERT_EQ(rules.uses.size(), 5u);
    EXPECT_EQ(rules.uses.at("UIKit"), (std::set<std::string>{"Render", "Net"}));
    EXPECT_TRUE(rules.uses.at("Render").empty());
    TempDir dir("layer-rules");
    const fs::path source = dir.path();
    const auto write = [&](const std::string& file, const std::string& text) { writeUnder(source, file, text); };
    write("Platform/Foundation/include/Foundation/Values.h", "#include <nlohmann/json.hpp>\n");
    write("Platform/Render/include/Render/Text.h", "#include <pango/pango.h>\n");
    write("Platform/Render/include/CoreGraphics/Path.h", "#include \"Render/Text.h\"\n");
    write("Platform/Net/include/Net/Client.h", "#include \"Foundation/Values.h\"\n");
    write("Platform/Net/src/Client.cpp",
          "#include \"Net/Client.h\"\n#include \"Internal.h\"\n#include \"UIKit/View.h\"\n"
          "#include \"../../UIKit/include/UIKit/View.h\"\n");
    write("Platform/Net/src/Internal.h", "");
    write("Platform/UIKit/include/UIKit/View.h",
          "#include \"CoreGraphics/Path.h\"\n#include <Net/Client.h>\n#include \"Foundation/Values.h\"\n");
    write("Platform/UIKit/src/View.cpp", "#include \"UIKit/View.h\"\n#include \"Home/Views/Panel.h\"\n");
    write("Platform/Extra/include/Extra/Extra.h", "");
    write("LocalService/include/LocalService/Service.h", "#include \"Foundation/Values.h\"\n");
    write("LocalService/src/Service.cpp", "#include \"LocalService/Service.h\"\n#include <UIKit/View.h>\n");
    write("Classes/Home/Views/Panel.h", "#include \"UIKit/View.h\"\n#include \"Host/Driver.h\"\n");
    EXPECT_EQ(layerBreaches(source, rules),
              (std::vector<std::string>{"LocalService/src/Service.cpp: UIKit/View.h (LocalService -> UIKit)",
                                        "Platform/Extra: it has no line in the layer diagram",
                                        "Platform/Net/src/Client.cpp: ../../UIKit/include/UIKit/View.h (Net -> UIKit)",
                                        "Platform/Net/src/Client.cpp: UIKit/View.h (Net -> UIKit)",
                                        "Platform/UIKit/include/UIKit/View.h: Foundation/Values.h (UIKit -> Foundation)",
                                        "Platform/UIKit/src/View.cpp: Home/Views/Panel.h (UIKit -> the app)"}));
}

TEST(FolderRules, ALayerUsingOneWithNoLineIsAProblemOfTheDiagram) {
    EXPECT_EQ(readLayers("## The layers and what may use what\n\n```\nNet  client  -> Foundation, Sockets\n"
                         "Foundation  run loop\n```\n")
                  .problems,
              (std::vector<std::string>{"Net uses Sockets, which has no line"}));
    EXPECT_EQ(readLayers("## The layers\n\n```\nNet  client  -> Foundation\n```\n").problems,
              (std::vector<std::string>{"the layer diagram's section was not found"}));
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
