// Parses and rewrites a rule text through the installed headers and library.

#include <cstdio>
#include <string>

#include "grammar/LSystem.h"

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
