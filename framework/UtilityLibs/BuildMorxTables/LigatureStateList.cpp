// The ligature state list shared by the 'morx' and 'mort' ligature compilers.
#include "BuildMorxTables/LigatureStateList.h"

#include <set>

namespace kolm::ligatures {

long StateList::Walk(const Glyphs& run, size_t start) const {
  if (trie_.empty()) return -1;
  uint32_t node = 0;
  for (size_t i = start; i < run.size(); ++i) {
    auto at = trie_[node].next.find(run[i]);
    if (at == trie_[node].next.end()) return -1;
    node = at->second;
  }
  return long(node);
}

bool StateList::Open(const Glyphs& run, size_t start) const {
  const long node = Walk(run, start);
  return node >= 0 && start < run.size() && !trie_[size_t(node)].next.empty();
}

std::vector<Token> StateList::Parse(const Glyphs& run) const {
  std::vector<Token> tokens;
  for (size_t i = 0; i < run.size();) {
    Token token{run[i], i, 1};
    uint32_t node = 0;
    for (size_t j = i; j < run.size() && !trie_.empty(); ++j) {
      auto at = trie_[node].next.find(run[j]);
      if (at == trie_[node].next.end()) break;
      node = at->second;
      if (trie_[node].ends) token = {trie_[node].ligature, i, j - i + 1};
    }
    tokens.push_back(token);
    i += token.length;
  }
  return tokens;
}

long StateList::StartState(uint16_t glyph) const {
  auto at = index_.find(Glyphs{glyph});
  return at == index_.end() ? -1 : at->second;
}

int32_t StateList::StateFor(const Glyphs& identity) {
  if (identity.empty()) return -1;
  auto [at, added] = index_.emplace(identity, int32_t(states.size()));
  if (added) {
    StateInfo state;
    state.identity = identity;
    for (const Token& token : Parse(identity)) state.stack.push_back(token.glyph);
    states.push_back(std::move(state));
  }
  return at->second;
}

// A glyph can change what the start state would do with it only where it continues a ligature
// begun inside the state's run: the triggers are the glyphs that follow some end of the run in
// a ligature.
void StateList::AddMembers(size_t s) {
  const Glyphs identity = states[s].identity;
  std::set<uint16_t> triggers;
  for (size_t i = 0; i < identity.size(); ++i) {
    const long node = Walk(identity, i);
    if (node < 0) continue;
    for (const auto& [glyph, child] : trie_[size_t(node)].next) triggers.insert(glyph);
  }
  const std::vector<Token> before = Parse(identity);
  for (uint16_t trigger : triggers) {
    Glyphs run = identity;
    run.push_back(trigger);
    const std::vector<Token> after = Parse(run);
    // The tokens before the trigger stay as they were up to one that a ligature ending at the
    // trigger replaces, together with all after it.
    size_t kept = 0;
    while (kept < before.size() && kept < after.size() && before[kept] == after[kept]) ++kept;
    const bool forms = kept < after.size() && after[kept].length > 1;
    // The new state starts at the first token from which a ligature may still grow.
    Glyphs next;
    for (const Token& token : after) {
      if (!Open(run, token.start)) continue;
      next.assign(run.begin() + long(token.start), run.end());
      break;
    }
    const Glyphs fromStart = Open(Glyphs{trigger}, 0) ? Glyphs{trigger} : Glyphs{};
    if (!forms && next == fromStart) continue;
    StateMember member;
    member.trigger = trigger;
    if (forms) {
      for (size_t t = kept; t < before.size(); ++t) member.action.push_back(before[t].glyph);
      member.ligature = after[kept].glyph;
    }
    member.next = StateFor(next);
    states[s].members.push_back(std::move(member));
  }
}

void StateList::Build(const std::vector<LigInput>& inputs, const Glyphs& ignored) {
  trie_.assign(1, Node{});
  index_.clear();
  states.clear();
  const std::set<uint16_t> skipped(ignored.begin(), ignored.end());
  auto takesPart = [&](const LigInput& input) {
    if (input.components.size() < 2) return false;
    for (uint16_t glyph : input.components)
      if (skipped.count(glyph)) return false;
    return true;
  };
  for (const LigInput& input : inputs) {
    if (!takesPart(input)) continue;
    uint32_t node = 0;
    for (uint16_t glyph : input.components) {
      auto [at, added] = trie_[node].next.emplace(glyph, uint32_t(trie_.size()));
      const uint32_t child = at->second;
      if (added) trie_.emplace_back();
      node = child;
    }
    if (trie_[node].ends) continue;
    trie_[node].ends = true;
    trie_[node].ligature = input.ligature;
  }
  for (const LigInput& input : inputs)
    if (takesPart(input)) StateFor(Glyphs{input.components[0]});
  for (size_t s = 0; s < states.size(); ++s) AddMembers(s);
}

}  // namespace kolm::ligatures
