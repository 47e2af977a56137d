// The page side of the bridge. Every call settles: WebKit leaves the promise
// of a message it cannot serialise pending for ever, so the message is first
// copied as plain JSON here, and anything that cannot be is refused at once.
// Strings are made well-formed (a lone surrogate becomes U+FFFD), which the
// host's JSON reader otherwise refuses, and a message carrying more than
// 64 MiB of text is refused before it is copied into the host.
// The copy carries `userAction`, the page's user activation, which only this
// function sets. It runs before any script of the page, keeps its own
// references to what it uses, and stays in place for the page's whole life.
(() => {
  const handler = window.webkit?.messageHandlers?.ledrona;
  if (!handler) return;
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  const apply = Reflect.apply;
  const { defineProperty, getPrototypeOf, keys } = Object;
  const isArray = Array.isArray;
  const isFinite = Number.isFinite;
  const tagOf = Object.prototype.toString;
  const reject = Promise.reject.bind(Promise);
  const toWellFormed = String.prototype.toWellFormed;
  const activation = navigator.userActivation;
  const isActive = activation && Object.getOwnPropertyDescriptor(getPrototypeOf(activation), 'isActive').get;
  const maxDepth = 64;
  const maxText = 64 * 1024 * 1024;

  const refused = (path, reason) => new TypeError(`cannot send \`${path}\` to the host: ${reason}`);
  const kindOf = (value) => apply(tagOf, value, []).slice(8, -1);
  // Object.prototype of this page or of one of its frames.
  const isPlainObject = (value) => {
    const parent = getPrototypeOf(value);
    return parent === null || (getPrototypeOf(parent) === null && kindOf(value) === 'Object');
  };

  const text = (value, size) => {
    size.total += value.length;
    if (size.total > maxText) throw new TypeError('cannot send the message to the host: it is larger than 64 MiB');
    return apply(toWellFormed, value, []);
  };

  const copy = (value, path, open, size) => {
    if (typeof value === 'string') return text(value, size);
    if (value === null || typeof value === 'boolean') return value;
    if (typeof value === 'number') {
      if (!isFinite(value)) throw refused(path, `${value} is not JSON`);
      return value;
    }
    if (typeof value !== 'object') {
      throw refused(path, `${value === undefined ? 'undefined' : `a ${typeof value}`} is not JSON`);
    }
    if (open.length === maxDepth) throw refused(path, `it is nested deeper than ${maxDepth} levels`);
    for (let i = 0; i < open.length; i += 1) if (open[i] === value) throw refused(path, 'it contains itself');
    open[open.length] = value;
    let plain;
    if (isArray(value)) {
      plain = [];
      for (let i = 0; i < value.length; i += 1) plain[i] = copy(value[i], `${path}[${i}]`, open, size);
    } else {
      if (!isPlainObject(value)) throw refused(path, `a ${kindOf(value)} is not plain JSON`);
      plain = {};
      const names = keys(value);
      for (let i = 0; i < names.length; i += 1) {
        const member = value[names[i]];
        // As in JSON.stringify, a member that is undefined is left out.
        if (member !== undefined) plain[text(names[i], size)] = copy(member, `${path}.${names[i]}`, open, size);
      }
    }
    open.length -= 1;
    return plain;
  };

  const postMessage = function postMessage(message) {
    let plain;
    try {
      plain = copy(message, 'message', [], { total: 0 });
    } catch (error) {
      const clear = error instanceof TypeError && `${error.message}`.startsWith('cannot send');
      return reject(clear ? error : new TypeError(`cannot send the message to the host: ${error?.message ?? error}`));
    }
    if (plain !== null && typeof plain === 'object' && !isArray(plain)) {
      plain.userAction = isActive ? apply(isActive, activation, []) : false;
    }
    return apply(post, this, [plain]);
  };
  defineProperty(prototype, 'postMessage', { value: postMessage, writable: false, configurable: false, enumerable: true });
})();
