// Parses and rewrites a rule text through the installed header and library;
// built once with CMake and once with plain c++ and pkg-config.

#include <sprout/grammar/LSystem.h>

#include <cstdio>
#include <string>

int main() {
  sprout::LSystem grammar("{a:a[+a]a;}{+:-;-:+;}a[-a]a");
  grammar.rewrite(0, 0);
  const std::string expected = "a[+a]a[-a[+a]a]a[+a]a";
  if (grammar.getWord() != expected) {
    std::fprintf(stderr, "consumer: got %s, expected %s\n",
                 grammar.getWord().c_str(), expected.c_str());
    return 1;
  }
  std::printf("consumer: %s\n", expected.c_str());
  return 0;
}
