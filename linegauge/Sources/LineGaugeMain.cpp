// linegauge: breaks text into lines and measures them.
#include "LineGauge.h"

int main(int argc, char** argv) { return linegauge::RunLineGauge(argc, argv); }
