// Licence registry lookup (not yet asked: the search ends here).
#include "chain.hpp"
#include "step_rule.hpp"

namespace korvex {

void IVW(Form& f) { STEP(EINDEZOEKEN(f)); }
void KADOLT(Form&) {}
void VERON(Form&) {}
void Inet1_StateChanged(Form&, int) {}
void ReplaceEm(Form&) {}
void TELEFOON(Form&) {}

}  // namespace korvex
