import { useI18n } from "../ui";

/** The choices of a select, each shown in the UI language. */
export function TranslatedOptions({
  options,
}: {
  options: readonly { id: string; label: string }[];
}) {
  const { t } = useI18n();
  return options.map((option) => (
    <option key={option.id} value={option.id}>
      {t(option.label)}
    </option>
  ));
}
