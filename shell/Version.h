#pragma once

// The version the window captions, the splash and the about box show.
inline constexpr int ZekoMajorVersion = 4;
inline constexpr int ZekoMinorVersion = 41;
