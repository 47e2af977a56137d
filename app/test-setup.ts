import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// The suite also runs on two-core machines under load, where a screen can
// take longer than the default second to settle; a passing wait returns early.
configure({ asyncUtilTimeout: 3000 });
