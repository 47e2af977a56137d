import { act, render, screen } from '@testing-library/react';
import { changeLanguage, initI18n, t } from '../../i18n/i18n';
import { ActivityList, activityAge } from './activity-list';
import { useActivityStore } from './activity-store';

const NOW = Date.parse('2026-12-15T12:00:00Z');

beforeAll(() => {
  initI18n('fr');
});

afterEach(() => {
  act(() => changeLanguage('fr'));
  vi.useRealTimers();
});

describe('activity age', () => {
  it.each([
    ['fr', 0, "à l'instant"],
    ['fr', 59, "à l'instant"],
    ['fr', 90, 'il y a 1 min'],
    ['fr', 3599, 'il y a 59 min'],
    ['fr', 2 * 3600, 'il y a 2 h'],
    ['fr', 2 * 86_400, '13 déc.'],
    ['en', 30, 'just now'],
    ['en', 90, '1 min ago'],
    ['en', 2 * 3600 + 59, '2 h ago'],
    ['en', 2 * 86_400, 'Dec 13'],
  ] as const)('in %s, %i seconds ago reads %s', (language, seconds, text) => {
    changeLanguage(language);
    expect(activityAge(NOW - seconds * 1000, NOW, t, language)).toBe(text);
  });
});

describe('ActivityList', () => {
  it('says so when there is no entry', () => {
    act(() => useActivityStore.setState({ entries: [] }));
    render(<ActivityList />);
    expect(screen.getByText('Aucune activité récente')).toBeInTheDocument();
  });

  it('shows the newest 15 entries with label, detail and age', () => {
    vi.useFakeTimers({ now: NOW });
    const entries = Array.from({ length: 20 }, (_, i) => ({
      id: `e${i}`,
      timestamp: NOW - 90_000,
      type: i % 2 === 0 ? ('checkout' as const) : ('return' as const),
      label: `Entrée ${i}`,
      detail: i === 0 ? 'Talkie ×2, Gaffer ×1' : undefined,
    }));
    act(() => useActivityStore.setState({ entries }));
    render(<ActivityList />);
    const items = screen.getAllByRole('listitem');
    expect(items).toHaveLength(15);
    expect(items[0]).toHaveTextContent('Entrée 0Talkie ×2, Gaffer ×1il y a 1 min');
    expect(items[14]).toHaveTextContent('Entrée 14');
    expect(screen.queryByText('Entrée 15')).not.toBeInTheDocument();
  });

  it('marks an entry while its queued writes wait, need a person or were dropped, and clears it once all were delivered', () => {
    act(() => useActivityStore.setState({ entries: [] }));
    act(() => useActivityStore.getState().addEntry('checkout', 'Emprunt — Equipe Cuisine', 'Talkie ×1, Gaffer ×1', ['rental', 'consumption']));
    render(<ActivityList />);
    const mark = () => screen.getByRole('listitem').getAttribute('data-queue-mark');
    expect(screen.getByText('en attente')).toBeInTheDocument();
    act(() => useActivityStore.getState().markQueued('rental', 'conflict'));
    expect(mark()).toBe('conflict');
    act(() => useActivityStore.getState().markQueued('rental', 'delivered'));
    expect(mark()).toBe('waiting');
    act(() => useActivityStore.getState().markQueued('consumption', 'conflict'));
    expect(screen.getByText('refusé — voir les conflits')).toBeInTheDocument();
    act(() => useActivityStore.getState().markQueued('consumption', 'dropped'));
    expect(screen.getByText('annulé')).toBeInTheDocument();
    act(() => useActivityStore.getState().markQueued('consumption', 'waiting'));
    act(() => useActivityStore.getState().markQueued('consumption', 'delivered'));
    expect(mark()).toBeNull();
    expect(useActivityStore.getState().entries[0]).not.toHaveProperty('queued');
  });
});
