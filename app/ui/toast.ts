import { create } from 'zustand';

export type ToastKind = 'success' | 'info' | 'warning' | 'error';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastOptions {
  /** How long the notice stays; 4 s when not given. */
  durationMs?: number;
  /** One button beside the text; clicking it also closes the notice. */
  action?: ToastAction;
}

export interface Toast {
  id: number;
  kind: ToastKind;
  message: string;
  action?: ToastAction;
}

export const TOAST_DURATION_MS = 4000;

interface ToastState {
  toasts: Toast[];
}

export const useToastStore = create<ToastState>()(() => ({ toasts: [] }));

let nextId = 1;

function dismiss(id: number): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

function show(kind: ToastKind, message: string, options: ToastOptions = {}): number {
  const id = nextId++;
  const item: Toast = options.action ? { id, kind, message, action: options.action } : { id, kind, message };
  useToastStore.setState((s) => ({ toasts: [...s.toasts, item] }));
  setTimeout(() => dismiss(id), options.durationMs ?? TOAST_DURATION_MS);
  return id;
}

/** Notices in the shell's toast area; usable from screens and services alike. */
export const toast = {
  success: (message: string, options?: ToastOptions) => show('success', message, options),
  info: (message: string, options?: ToastOptions) => show('info', message, options),
  warning: (message: string, options?: ToastOptions) => show('warning', message, options),
  error: (message: string, options?: ToastOptions) => show('error', message, options),
  dismiss,
};
