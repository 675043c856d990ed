// A planted probe: no platform header, but the signal call named.
int installs(struct sigaction* action);
