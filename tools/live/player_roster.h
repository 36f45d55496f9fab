// Players' slots: each controller or phone that connects is a player, and
// one who comes back (the same identity, no longer connected) gets their
// slot back. Two connected devices with the same identity (two identical
// virtual pads) are two players.
#ifndef PEXLAN_LIVE_PLAYER_ROSTER_H
#define PEXLAN_LIVE_PLAYER_ROSTER_H

#include <string>
#include <vector>

namespace pexlan::live {

class PlayerRoster {
  public:
    struct Joined {
        int player;      // 1, 2, ...
        int connection;  // 1 for the player's first connection, 2 for the next, ...
    };

    Joined join(const std::string& identity);
    void leave(int player);

  private:
    struct Slot {
        std::string identity;
        bool connected;
        int connections;
    };
    std::vector<Slot> slots_;  // player n in slots_[n - 1]
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_PLAYER_ROSTER_H
