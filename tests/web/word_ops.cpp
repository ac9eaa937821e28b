// The grammar's own answer for the page's tests: reads a rule text from a
// file, applies LSystem's operations to it in order and prints the word.
//
//   word_ops FILE [rewrite FROM SET | erase POS]... [corners]
//
// The file's text is read as lsystem reads it; its word has blocks before
// it (a bare word would lose its last byte to the grammar's parse).
//
// With "corners", prints instead a line "corners N" and then, for each of
// the N commands of the word, the corner of the square the window draws it
// at: the page's tests point at commands through it.
//
// tests/web/workbench_test.cjs compares the page's buttons and keys with
// it: a rewrite at the selection must equal LSystem::rewrite(from, set), a
// prune LSystem::eraseBranch(pos).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "grammar/LSystem.h"
#include "walker/Tracer.h"

namespace {

struct Corners {
  void square(int x, int y) const { std::cout << x << ' ' << y << '\n'; }
};

long long number(const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0') {
    throw std::invalid_argument(std::string("not a number: ") + text);
  }
  return value;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    if (argc < 2) {
      throw std::invalid_argument("usage: word_ops FILE [OPERATION]...");
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      throw std::invalid_argument(std::string("cannot read ") + argv[1]);
    }
    std::string text((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    // The file's final line end is not part of the word, as lsystem reads
    // it.
    for (const char* ending : {"\r\n", "\n", "\r"}) {
      const std::string end(ending);
      if (text.size() >= end.size() &&
          text.compare(text.size() - end.size(), end.size(), end) == 0) {
        text.resize(text.size() - end.size());
        break;
      }
    }
    sprout::LSystem grammar(text);
    for (int i = 2; i < argc; ++i) {
      const std::string what = argv[i];
      if (what == "corners" && i + 1 == argc) {
        std::cout << "corners " << grammar.word.size() << '\n';
        sprout::Tracer tracer;
        Corners corners;
        tracer.feed(grammar.word, corners);
        return 0;
      }
      if (what == "rewrite" && i + 2 < argc) {
        grammar.rewrite(static_cast<std::int32_t>(number(argv[i + 1])),
                        static_cast<int>(number(argv[i + 2])));
        i += 2;
      } else if (what == "erase" && i + 1 < argc) {
        grammar.eraseBranch(
            static_cast<std::string::size_type>(number(argv[i + 1])));
        i += 1;
      } else {
        throw std::invalid_argument("cannot read the operation " + what);
      }
    }
    std::cout << grammar.word << '\n';
  } catch (const std::exception& error) {
    std::cerr << "word_ops: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
