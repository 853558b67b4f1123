// The state list that the two ligature compilers (the 'morx' ligature list compiler and the
// 'mort' ligature table compiler) synthesise from ligatures named only by their components: one
// state per pushed component sequence, each with its transitions, a transition either completing
// a ligature or moving on. The two compilers build it by one method; Method says where they part.
#ifndef LIGATURE_STATE_LIST_H
#define LIGATURE_STATE_LIST_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace kolm::ligatures {

using Glyphs = std::vector<uint16_t>;

struct LigInput {
  Glyphs components;
  uint16_t ligature = 0;
};

struct StateMember {
  uint16_t trigger = 0;
  Glyphs action;  // the components before the trigger in the ligature completed; empty: none
  uint16_t ligature = 0;
  int32_t next = -1;   // index into the list; -1 for none
  uint32_t code = 0;   // filled by the compiler: its action lookup entry or action code
};

struct StateInfo {
  Glyphs identity;  // the component sequence pushed when the machine is here
  std::vector<StateMember> members;
  // 'morx': the identity was rewritten. 'mort': a rewriting replaced something in an action.
  bool marked = false;
};

enum class Method {
  // A member completing nothing gets the action when a ligature ends there; contexts are
  // extended from the last state to the first; a rewriting that leaves every action of a state
  // equal rewrites the identities forward.
  kMorx,
  // Such a member is left alone; contexts are extended from the first state to the last,
  // skipping marked states; identities are never rewritten, a rewriting marks the state.
  kMort
};

// Replaces each occurrence of x in sequence by the single glyph g, scanning on after g; true when
// something was replaced.
bool ReplaceSubgroupWithSingle(Glyphs& sequence, const Glyphs& x, uint16_t g);

class StateList {
 public:
  explicit StateList(Method method) : method_(method) {}

  // Adds the ligatures, in the order given.
  void Build(const std::vector<LigInput>& inputs);

  long FindState(const Glyphs& identity) const;
  long FindMember(long s, uint16_t trigger) const;

  std::vector<StateInfo> states;

 private:
  long AddEmptyState(const Glyphs& identity);
  void AddMember(long s, uint16_t trigger, const Glyphs& action, uint16_t ligature, int32_t next);
  // A state is visited once per rewriting, so repeated components cannot make the walk loop.
  void DoSubgroupSubstitutions(int32_t s, const Glyphs& x, uint16_t g);
  void ChangeIdentityForward(int32_t s, const Glyphs& x, uint16_t g);
  void Substitute(int32_t s, const Glyphs& x, uint16_t g, std::set<int32_t>& visited);
  void ChangeIdentity(int32_t s, const Glyphs& x, uint16_t g, std::set<int32_t>& visited);
  void ExtendIntoLongerContexts(const Glyphs& prefix, uint16_t t, uint16_t ligature);
  void ExtendState(size_t ti, const Glyphs& prefix, uint16_t t, uint16_t ligature);

  Method method_;
};

}  // namespace kolm::ligatures

#endif
