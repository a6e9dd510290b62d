#pragma once
// Common names whose characters' low bytes are control characters ("č" gives CR, "Č" FF, "ě"
// ESC, "Ċ" LF), with the ID string of each and that ID string as a line of a result file carries
// it (its line breaks blanks, its other control characters gone).
struct CzechName
{
    const char *commonName;
    const char *serial;
    const char *id;
    const char *written;
};

inline constexpr CzechName kCzechNames[] = {
    {"Jana Růžičková", "40", "Jana Ro~i\rkov#40", "Jana Ro~i kov#40"},
    {"Čeněk", "41", "\fen\x1Bk#41", " enk#41"},
    {"Ċ", "42", "\n#42", " #42"},
};
