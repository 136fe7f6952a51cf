// The working network (the channel being edited or solved) and the record operations that move
// networks between it and the nine live blocks `gChannelNetworks`.
#pragma once

#include "core/network_records.h"

// The working network is one `ChannelNetworkBlock`; each global below names one of its members.
extern ChannelNetworkBlock gWorkNetwork;
extern std::int32_t& gNetCount;
extern std::int32_t& gWireCount;
extern std::int32_t& gEditorMode;  // `EditorMode`
extern std::int32_t& gComponentCount;
extern ComponentValues (&gWorkComponentValues)[kMaxComponents];
extern Wire (&gWorkWires)[kMaxWires];
extern std::int32_t (&gWorkNetMatrix)[kMaxNets][kMaxNets];
extern Net (&gWorkNets)[kMaxNets];
extern NetworkComponent (&gWorkComponents)[kMaxComponents];
extern TransferTable (&gWorkTransferTables)[kMaxComponents];
extern OutputDriverResponse (&gWorkDriverResponses)[kMaxComponents];
extern char (&gWorkDriverTitles)[kMaxComponents][kDriverTextSize];
extern char (&gWorkDriverPaths)[kMaxComponents][kDriverTextSize];

extern int gCurrentPane;        // channel 1..9 last loaded for editing or solving, 0 for none
extern int gSelectedComponent;  // component slot whose dialog is open

// Channel k's operations act on gChannelNetworks[k - 1]; each returns 0.
// Reset writes the stored-block defaults; store copies the whole working network into the block;
// load copies the whole block into the working network (every byte, counts and NULs ignored).
int resetChannelNetwork(int channel);
int storeChannelNetwork(int channel);
int loadChannelNetwork(int channel);

int resetChannelNetwork1();
int resetChannelNetwork2();
int resetChannelNetwork3();
int resetChannelNetwork4();
int resetChannelNetwork5();
int resetChannelNetwork6();
int resetChannelNetwork7();
int resetChannelNetwork8();
int resetChannelNetwork9();
int storeChannelNetwork1();
int storeChannelNetwork2();
int storeChannelNetwork3();
int storeChannelNetwork4();
int storeChannelNetwork5();
int storeChannelNetwork6();
int storeChannelNetwork7();
int storeChannelNetwork8();
int storeChannelNetwork9();
int loadChannelNetwork1();
int loadChannelNetwork2();
int loadChannelNetwork3();
int loadChannelNetwork4();
int loadChannelNetwork5();
int loadChannelNetwork6();
int loadChannelNetwork7();
int loadChannelNetwork8();
int loadChannelNetwork9();

// Resets the nine blocks in channel order.
int resetAllChannelNetworks();

// Writes the working-network defaults (F1 20 Hz, F2 200 Hz, gain 10 dB, title "No File Loaded").
int resetWorkingNetwork();
