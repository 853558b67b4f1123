// The state list that the two ligature compilers (the 'morx' ligature list compiler and the
// 'mort' ligature table compiler) synthesise from ligatures named only by their components.
//
// The machine forms, at each place of the text, the longest ligature that starts there, places
// taken from the start of the text on (a ligature's glyphs are not looked at again). It cannot
// look ahead, so it forms every ligature as soon as its last component arrives; when a longer one
// then completes over it, that one's action takes the formed ligature as one of its components.
// A state is the run of glyphs read since the first place where a ligature may still start; the
// glyphs the machine has pushed for them (the stack) are that run with the ligatures formed in it
// so far, which is what every action of the state pops and no more.
#ifndef LIGATURE_STATE_LIST_H
#define LIGATURE_STATE_LIST_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kolm::ligatures {

using Glyphs = std::vector<uint16_t>;

struct LigInput {
  Glyphs components;
  uint16_t ligature = 0;
};

struct StateMember {
  uint16_t trigger = 0;
  Glyphs action;  // the pushed glyphs before the trigger that the ligature takes; empty: none
  uint16_t ligature = 0;
  int32_t next = -1;   // index into the list; -1 for the start state
  uint32_t code = 0;   // filled by the compiler: its action lookup entry or action code
};

struct StateInfo {
  Glyphs identity;  // the glyphs read since the first place a ligature may still start
  Glyphs stack;     // the glyphs pushed for them: the identity with its ligatures formed
  std::vector<StateMember> members;  // the triggers whose entry differs from the start state's
};

// One glyph or ligature of a run as the machine leaves it.
struct Token {
  uint16_t glyph;
  size_t start, length;  // the glyphs of the run it stands for
  bool operator==(const Token&) const = default;
};

class StateList {
 public:
  // Builds the machine of the ligatures. A ligature of fewer than two components takes no part,
  // nor one with an ignored glyph (the machine steps over those), and of several with the same
  // components only the first.
  void Build(const std::vector<LigInput>& inputs, const Glyphs& ignored = {});

  // The run as the machine leaves it at the end of the text: from each place on, the longest
  // ligature that starts there, else the glyph itself.
  std::vector<Token> Parse(const Glyphs& run) const;

  // The state a glyph at the start of the text leads to, or -1.
  long StartState(uint16_t glyph) const;

  std::vector<StateInfo> states;

 private:
  struct Node {
    std::map<uint16_t, uint32_t> next;
    bool ends = false;  // a ligature of two or more components ends here
    uint16_t ligature = 0;
  };
  // The node the run from start on leads to, or -1.
  long Walk(const Glyphs& run, size_t start) const;
  // Whether the run from start on begins a ligature it is not yet.
  bool Open(const Glyphs& run, size_t start) const;
  int32_t StateFor(const Glyphs& identity);
  void AddMembers(size_t s);

  std::vector<Node> trie_;
  std::map<Glyphs, int32_t> index_;
};

}  // namespace kolm::ligatures

#endif
