// Process entry point of the camera's control application.
#include "core/KorvexMain.h"

int main() { return KorvexMain(); }
