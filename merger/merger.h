// The merger, lgrjoin: lays the pixels of every picture of a set end to end
// into one strip 2000 pixels wide and writes it as "tmp.tga" (see
// strip_join.h for the join itself and strip_plan.h for where each picture
// lies).
#pragma once

// The whole run: reads "pictures.lst" and plans the strip from the TGA
// headers, then reads every picture's TGA file into it, writes "tmp.tga"
// and prints "TMP.TGA is written!". Every failure ends the program.
void merger();
