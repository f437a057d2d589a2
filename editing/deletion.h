#pragma once
// The delete command (Wissen, WisZwevend, Backspace in the songs list):
// songs asked one by one in the question dialog of the component library,
// a carrier, type or place after two confirmations.

class FRMKlanto;

namespace editing {

void Wissen_Click(FRMKlanto &w);

} // namespace editing
