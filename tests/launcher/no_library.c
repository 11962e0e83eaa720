/* A bundle executable that exports no GetEffectsLibrary. */
int EaselLauncherTestNothing(void) { return 0; }
