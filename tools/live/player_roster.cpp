#include "player_roster.h"

namespace pexlan::live {

PlayerRoster::Joined PlayerRoster::join(const std::string& identity) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.identity == identity && !slot.connected) {
            slot.connected = true;
            return {static_cast<int>(i) + 1, ++slot.connections};
        }
    }
    slots_.push_back({identity, true, 1});
    return {static_cast<int>(slots_.size()), 1};
}

void PlayerRoster::leave(int player) {
    if (player >= 1 && static_cast<std::size_t>(player) <= slots_.size()) {
        slots_[static_cast<std::size_t>(player) - 1].connected = false;
    }
}

}  // namespace pexlan::live
