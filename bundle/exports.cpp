// The module's own translation unit; the exports themselves live in the core library, which is
// linked in whole so that every load-time initialiser comes along.
