// The ligature state list shared by the 'morx' and 'mort' ligature compilers.
#include "BuildMorxTables/LigatureStateList.h"

#include <algorithm>

namespace kolm::ligatures {

bool ReplaceSubgroupWithSingle(Glyphs& sequence, const Glyphs& x, uint16_t g) {
  if (x.empty() || x.size() > sequence.size()) return false;
  bool replaced = false;
  for (size_t i = 0; i + x.size() <= sequence.size(); ++i) {
    if (!std::equal(x.begin(), x.end(), sequence.begin() + long(i))) continue;
    sequence.erase(sequence.begin() + long(i) + 1, sequence.begin() + long(i + x.size()));
    sequence[i] = g;
    replaced = true;
  }
  return replaced;
}

long StateList::FindState(const Glyphs& identity) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].identity == identity) return long(i);
  return -1;
}

long StateList::AddEmptyState(const Glyphs& identity) {
  states.push_back({identity, {}, false});
  return long(states.size() - 1);
}

long StateList::FindMember(long s, uint16_t trigger) const {
  const auto& members = states[size_t(s)].members;
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i].trigger == trigger) return long(i);
  return -1;
}

void StateList::AddMember(long s, uint16_t trigger, const Glyphs& action, uint16_t ligature,
                          int32_t next) {
  StateMember m;
  m.trigger = trigger;
  m.action = action;
  m.ligature = ligature;
  m.next = next;
  states[size_t(s)].members.push_back(m);
}

void StateList::DoSubgroupSubstitutions(int32_t s, const Glyphs& x, uint16_t g) {
  std::set<int32_t> visited;
  Substitute(s, x, g, visited);
}

void StateList::ChangeIdentityForward(int32_t s, const Glyphs& x, uint16_t g) {
  std::set<int32_t> visited;
  ChangeIdentity(s, x, g, visited);
}

void StateList::Substitute(int32_t s, const Glyphs& x, uint16_t g, std::set<int32_t>& visited) {
  if (s < 0 || size_t(s) >= states.size() || !visited.insert(s).second) return;
  for (size_t i = 0; i < states[size_t(s)].members.size(); ++i) {
    StateMember& m = states[size_t(s)].members[i];
    if (m.action.empty()) {
      Substitute(m.next, x, g, visited);
      continue;
    }
    if (!ReplaceSubgroupWithSingle(m.action, x, g)) continue;
    if (method_ == Method::kMort) {
      states[size_t(s)].marked = true;
      continue;
    }
    const Glyphs& now = states[size_t(s)].members[i].action;
    const auto& members = states[size_t(s)].members;
    bool all = std::all_of(members.begin(), members.end(),
                           [&](const StateMember& other) { return other.action == now; });
    if (all) ChangeIdentityForward(s, x, g);
  }
}

void StateList::ChangeIdentity(int32_t s, const Glyphs& x, uint16_t g, std::set<int32_t>& visited) {
  if (s < 0 || size_t(s) >= states.size() || !visited.insert(s).second) return;
  if (!ReplaceSubgroupWithSingle(states[size_t(s)].identity, x, g)) return;
  states[size_t(s)].marked = true;
  for (size_t i = 0; i < states[size_t(s)].members.size(); ++i)
    ChangeIdentity(states[size_t(s)].members[i].next, x, g, visited);
}

// The ligature also completes wherever a longer context ends with its prefix.
void StateList::ExtendIntoLongerContexts(const Glyphs& prefix, uint16_t t, uint16_t ligature) {
  if (method_ == Method::kMorx) {
    for (size_t ti = states.size(); ti-- > 0;) ExtendState(ti, prefix, t, ligature);
    return;
  }
  for (size_t ti = 0; ti < states.size(); ++ti)
    if (!states[ti].marked) ExtendState(ti, prefix, t, ligature);
}

void StateList::ExtendState(size_t ti, const Glyphs& prefix, uint16_t t, uint16_t ligature) {
  const Glyphs& id = states[ti].identity;
  const size_t j = prefix.size();
  if (id.size() <= j || !std::equal(prefix.begin(), prefix.end(), id.end() - long(j))) return;
  long tm = FindMember(long(ti), t);
  if (tm < 0) {
    AddMember(long(ti), t, prefix, ligature, -1);
  } else if (states[ti].members[size_t(tm)].action.empty()) {
    StateMember& member = states[ti].members[size_t(tm)];
    member.action = prefix;
    member.ligature = ligature;
    Glyphs completed = prefix;
    completed.push_back(t);
    DoSubgroupSubstitutions(member.next, completed, ligature);
  }
}

void StateList::Build(const std::vector<LigInput>& inputs) {
  for (const LigInput& lig : inputs) {
    const Glyphs& c = lig.components;
    const size_t k = c.size();
    long p = 0;
    for (size_t j = k - 1; j >= 1 && k >= 2; --j) {
      const uint16_t t = c[j];
      const Glyphs prefix(c.begin(), c.begin() + long(j));
      const bool last = j == k - 1;
      long s = FindState(prefix);
      long m = s < 0 ? -1 : FindMember(s, t);
      if (s < 0 || m < 0) {
        if (s < 0) s = AddEmptyState(prefix);
        if (last) AddMember(s, t, prefix, lig.ligature, -1);
        else AddMember(s, t, {}, 0, int32_t(p));
        p = s;
      } else if (states[size_t(s)].members[size_t(m)].action.empty()) {
        if (last && method_ == Method::kMorx) {
          StateMember& member = states[size_t(s)].members[size_t(m)];
          member.action = prefix;
          member.ligature = lig.ligature;
          DoSubgroupSubstitutions(member.next, c, lig.ligature);
        }
        p = s;
      } else {
        StateMember& member = states[size_t(s)].members[size_t(m)];
        member.next = int32_t(p);
        Glyphs formed = states[size_t(s)].identity;
        formed.push_back(t);
        DoSubgroupSubstitutions(int32_t(p), formed, member.ligature);
        p = s;
      }
      if (last) ExtendIntoLongerContexts(prefix, t, lig.ligature);
    }
  }
}

}  // namespace kolm::ligatures
