// A stand-in for the native host's message handler, for tests: each command
// or service name maps to a function whose result (or thrown error) becomes
// the bridge's reply.

export type FakeHostCall = { name: string; args: Record<string, unknown> };
export type FakeHostHandler = (args: Record<string, unknown>) => unknown;

export type FakeHost = {
  calls: FakeHostCall[];
  names(): string[];
  uninstall(): void;
};

export function installFakeHost(handlers: Record<string, FakeHostHandler>): FakeHost {
  const calls: FakeHostCall[] = [];
  window.webkit = {
    messageHandlers: {
      ledrona: {
        postMessage: async (message) => {
          calls.push(message);
          const handler = handlers[message.name];
          // The real host rejects with the host's error string.
          if (!handler) throw new Error(`unknown command \`${message.name}\``);
          return handler(message.args);
        },
      },
    },
  };
  return {
    calls,
    names: () => calls.map((c) => c.name),
    uninstall: () => {
      delete window.webkit;
    },
  };
}
