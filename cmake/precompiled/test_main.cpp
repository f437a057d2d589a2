// Carries the precompiled headers that the test programs reuse.
int main() { return 0; }
