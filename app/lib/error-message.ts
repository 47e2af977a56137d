/** The text an error carries, as it stands: for messages shown unchanged. */
export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
