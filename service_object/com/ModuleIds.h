// Resource numbers and the AppID of MorvantixOposSO.dll. The AppID, like the GUIDs in the IDL,
// is fixed for good.
#pragma once

#define IDS_PROJNAME 100
#define IDR_MORVANTIXOPOSSO 101
#define IDR_MORVANTIXOPOSSCANNERSO 102

#ifdef __cplusplus
#include <guiddef.h>

// {C721D270-0D0A-419F-A0FE-99D858F4E801}
inline constexpr GUID kMorvantixOposSOAppId = {
    0xC721D270, 0x0D0A, 0x419F, {0xA0, 0xFE, 0x99, 0xD8, 0x58, 0xF4, 0xE8, 0x01}};
#endif
