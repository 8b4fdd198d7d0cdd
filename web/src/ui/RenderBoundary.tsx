import { Component, type ReactNode } from "react";

export interface RenderBoundaryProps {
  /** A new value (the next document, say) renders the children again. */
  resetKey: unknown;
  /** Shown in place of children that failed to render. */
  fallback?: ReactNode;
  onError?: (error: unknown) => void;
  children: ReactNode;
}

interface RenderBoundaryState {
  failed: boolean;
  resetKey: unknown;
}

/**
 * Keeps a part that fails to render from taking the whole page with it, and tries the part again
 * once `resetKey` changes.
 */
export class RenderBoundary extends Component<RenderBoundaryProps, RenderBoundaryState> {
  constructor(props: RenderBoundaryProps) {
    super(props);
    this.state = { failed: false, resetKey: props.resetKey };
  }

  static getDerivedStateFromProps(
    props: RenderBoundaryProps,
    state: RenderBoundaryState,
  ): Partial<RenderBoundaryState> | null {
    return props.resetKey === state.resetKey ? null : { failed: false, resetKey: props.resetKey };
  }

  static getDerivedStateFromError(): Partial<RenderBoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    this.props.onError?.(error);
  }

  render(): ReactNode {
    return this.state.failed ? (this.props.fallback ?? null) : this.props.children;
  }
}
