// The README and the manual page table every failure place for the sysop
// who has only a "Runtime error NNN at SSSS:OOOO." line to go on: each must
// list exactly the places the program has, in the program's words.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "base/failure_places.h"

namespace {

#ifdef ZANDREL_SOURCE_DIR

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(ZANDREL_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex4(uint16_t n) {
  char text[5];
  snprintf(text, sizeof text, "%04X", n);
  return text;
}

// A documented area: its title, and its steps' words by step number.
struct Area {
  std::string what;
  std::map<std::string, std::string> steps;
};

// "0001 open, 0002 test for its end (...), 000A ...": each step's words, up
// to the next step's number.
std::map<std::string, std::string> SplitSteps(const std::string& text) {
  std::map<std::string, std::string> steps;
  std::regex number(R"((^|[ (])(00[0-9A-F]{2}) )");
  std::vector<std::pair<std::string, size_t>> found;  // number, where its words begin
  std::vector<size_t> starts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
    found.emplace_back((*it)[2].str(), static_cast<size_t>(it->position(2) + 5));
    starts.push_back(static_cast<size_t>(it->position(2)));
  }
  for (size_t i = 0; i < found.size(); ++i) {
    size_t end = i + 1 < found.size() ? starts[i + 1] : text.size();
    std::string words = text.substr(found[i].second, end - found[i].second);
    while (!words.empty() && std::string(" ,;.").find(words.back()) != std::string::npos) words.pop_back();
    steps[found[i].first] = words;
  }
  return steps;
}

// The README's table: "| 0001 | reading `ZANDREL.CFG` | 0001 open, ... |".
std::map<std::string, Area> ReadmeAreas() {
  std::string readme = ReadSource("README.md");
  size_t table = readme.find("### Failure places");
  std::map<std::string, Area> areas;
  if (table == std::string::npos) return areas;
  std::istringstream lines(readme.substr(table));
  std::string line;
  std::regex row(R"(^\| (00[0-9A-F]{2}) \| (.*) \| (.*) \|$)");
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0 || (line.rfind("### ", 0) == 0 && line != "### Failure places")) break;
    // Markup goes: `code` and [links](#anchor) read as their words.
    line = std::regex_replace(line, std::regex("`"), "");
    line = std::regex_replace(line, std::regex(R"(\[([^\]]*)\]\([^)]*\))"), "$1");
    std::smatch m;
    if (std::regex_match(line, m, row)) areas[m[1]] = Area{m[2], SplitSteps(m[3])};
  }
  return areas;
}

// The manual page's list: ".BI 0001 \" reading ZANDREL.CFG\"", then the
// steps, in roff, up to the next .TP or .PP.
std::map<std::string, Area> ManualAreas() {
  std::string page = ReadSource("doc/zandrel.1.in");
  size_t diagnostics = page.find(".SH DIAGNOSTICS");
  std::map<std::string, Area> areas;
  if (diagnostics == std::string::npos) return areas;
  std::istringstream lines(page.substr(diagnostics));
  std::string line, current;
  std::regex head(R"re(^\.BI (00[0-9A-F]{2}) " (.*)"$)re");
  std::map<std::string, std::string> bodies;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, head)) {
      current = m[1];
      areas[current].what = m[2];
      continue;
    }
    if (line.rfind(".TP", 0) == 0 || line.rfind(".PP", 0) == 0 || line.rfind(".SH", 0) == 0) {
      if (!current.empty() && line.rfind(".TP", 0) != 0) break;
      current.clear();
      continue;
    }
    if (current.empty()) continue;
    // Font requests read as their words: ".I x" as x, ".IR x ," as "x,".
    if (std::regex_match(line, m, std::regex(R"(^\.[IB] (.*)$)"))) {
      line = m[1];
    } else if (std::regex_match(line, m, std::regex(R"(^\.[IB][RI] (\S+) (\S+)$)"))) {
      line = m[1].str() + m[2].str();
    }
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    bodies[current] += (bodies[current].empty() ? "" : " ") + line;
  }
  for (auto& [number, area] : areas) area.steps = SplitSteps(bodies[number]);
  return areas;
}

void ExpectListsEveryPlace(const std::map<std::string, Area>& documented) {
  std::map<std::string, Area> program;
  for (const FailureArea& area : kFailureAreas) program[Hex4(area.area)].what = area.what;
  for (const FailurePlace& place : kFailurePlaces) {
    program[Hex4(AreaOf(place.place))].steps[Hex4(StepOf(place.place))] = place.step;
  }
  for (const auto& [number, area] : program) {
    SCOPED_TRACE("area " + number);
    auto doc = documented.find(number);
    ASSERT_NE(doc, documented.end()) << "the area is not documented";
    EXPECT_EQ(doc->second.what, area.what);
    for (const auto& [step, words] : area.steps) {
      auto said = doc->second.steps.find(step);
      if (said == doc->second.steps.end()) {
        ADD_FAILURE() << "step " << step << " (" << words << ") is not documented";
        continue;
      }
      // The documentation may say more after the program's words.
      EXPECT_EQ(said->second.substr(0, words.size()), words) << "step " << step;
    }
    for (const auto& [step, words] : doc->second.steps) {
      EXPECT_TRUE(area.steps.count(step)) << "step " << step << " (" << words << ") is documented but no such place";
    }
  }
  for (const auto& [number, area] : documented) {
    EXPECT_TRUE(program.count(number)) << "area " << number << " is documented but no such area";
  }
}

TEST(DocumentedPlacesTest, TheReadmeTablesEveryPlace) { ExpectListsEveryPlace(ReadmeAreas()); }

TEST(DocumentedPlacesTest, TheManualPageListsEveryPlace) { ExpectListsEveryPlace(ManualAreas()); }

#endif  // ZANDREL_SOURCE_DIR

}  // namespace
