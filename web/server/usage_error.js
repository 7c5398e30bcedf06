// A command line that cannot be taken: said with the help's hint, status 2.
export class UsageError extends Error {}
