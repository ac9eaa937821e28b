// Reads a parametric text of the rule language and derives it through the
// installed headers and library, in memory and streamed; and a text with a
// mistake, whose error crosses the library's boundary as its own type. Built
// once with CMake and once with plain c++ and pkg-config.

#include <sprout/modules/Derivation.h>
#include <sprout/modules/Modules.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

namespace m = sprout::modules;

class Collect : public m::TextSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

bool same(const char* what, const std::string& got, const std::string& want) {
  if (got == want) return true;
  std::fprintf(stderr, "consumer_modules: %s: got %s, expected %s\n", what,
               got.c_str(), want.c_str());
  return false;
}

}  // namespace

int main() {
  // The book's parametric example; its fourth word.
  const m::ModuleText text = m::parse(
      "axiom: B(2)A(4,4)\n"
      "p1: A(x,y) : y <= 3 -> A(x*2, x+y)\n"
      "p2: A(x,y) : y > 3 -> B(x)A(x/y, 0)\n"
      "p3: B(x) : x < 1 -> C\n"
      "p4: B(x) : x >= 1 -> B(x-1)\n");
  const std::string expected = "CB(1)A(8,7)";
  m::Derive how;
  how.seed = text.seed;
  Collect streamed;
  m::stream(text, text.axiom, how, 4, streamed);
  bool good = same("derived", m::print(m::derive(text, how, 4)), expected) &&
              same("streamed", streamed.text, expected);
  try {
    m::parse("axiom: F\nF(x -> G\n");
    std::fprintf(stderr,
                 "consumer_modules: an unclosed parenthesis was read\n");
    good = false;
  } catch (const m::ParseError& e) {
    // Its wording is for the library's own tests; the line is the API's.
    if (e.line() != 2) {
      std::fprintf(stderr, "consumer_modules: the error names line %zu: %s\n",
                   e.line(), e.what());
      good = false;
    }
  }
  if (!good) return 1;
  std::printf("consumer_modules: %s\n", expected.c_str());
  return 0;
}
